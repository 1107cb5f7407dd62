// Batches what a frame draws into few SDL calls, in the order it was added. Plain shapes
// become pixel rows filled as rectangles (far faster than triangles in the software
// renderer, and exact at shared edges); textured quads go out as SDL_RenderGeometry.
#pragma once

#include <SDL.h>

#include <climits>
#include <vector>

#include "platform/engine/math.h"
#include "platform/sdl/shapes.h"

namespace eng {

// n pixels of one value from `row` on: the loop every opaque row of the frame goes
// through (its floor in the benchmark uses it too, so both fill alike).
void FillPixels(Uint32* row, int n, Uint32 value);

class DrawList {
 public:
  explicit DrawList(SDL_Renderer* renderer) : renderer_(renderer) {}
  SDL_Renderer* renderer() const { return renderer_; }
  // With the software renderer drawing into its window, rectangles are written straight
  // into the window's pixels: SDL's own fill streams past the cache with non-temporal
  // stores and handles the ends of narrow rows one pixel at a time, and its blended fill
  // works a pixel at a time, which made them most of a frame's cost. Translucent ones are
  // blended with SDL's arithmetic, so the pixels are SDL's; so are unscaled labels
  // (DrawImage). Other textures still go through SDL, in order.
  void SetDirectFill(bool on) { directFill_ = on; }
  bool directFill() const { return directFill_; }
  // Rectangles written straight into the window so far (tests check the path is taken).
  size_t directRects() const { return directRects_; }
  // A new frame: shapes are met again in the order the last frame drew them, and a shape
  // that lands on exactly the same pixel points as then (the score's plate, the HUD, the
  // balloon when it keeps still) takes the rows worked out for it then.
  void BeginFrame() { shapeIndex_ = 0; }
  // Off: every shape's rows are worked out afresh (tests compare both ways).
  void SetRememberRows(bool on) {
    if (on == rememberRows_) return;
    rememberRows_ = on;
    remembered_.clear();
  }
  // Shapes drawn so far, and those of them whose rows were taken from the frame before.
  size_t shapes() const { return shapes_; }
  size_t rowsReused() const { return rowsReused_; }
  // Size of the target being drawn; shapes are clipped to it.
  void SetBounds(int w, int h) {
    w_ = w;
    h_ = h;
  }

  // Columns x0..x1-1 only, until ResetColumns: the sky is filled between the walls alone,
  // since the walls cover the rest with opaque fills afterwards.
  void SetColumns(int x0, int x1) {
    colX0_ = x0;
    colX1_ = x1;
  }
  void ResetColumns() { SetColumns(0, INT_MAX); }

  // An axis-aligned rectangle in target pixels.
  void FillRect(float x, float y, float w, float h, SDL_Color color);
  // A convex polygon in local units.
  void FillConvex(const Affine& xf, const std::vector<Vec2>& poly, SDL_Color color);
  // The part of a convex polygon outside another one (both in local units): the first of
  // two overlapping fills, without the pixels the second will cover anyway.
  void FillConvexRing(const Affine& xf, const std::vector<Vec2>& outer, const std::vector<Vec2>& inner,
                      SDL_Color color);
  // A simple polygon (concave allowed), by ear clipping.
  void FillPolygon(const Affine& xf, const std::vector<Vec2>& poly, SDL_Color color);
  void FillPolyline(const Affine& xf, const std::vector<Vec2>& points, float thickness, SDL_Color color);
  // The mesh to append textured triangles to.
  Mesh& Geometry(SDL_Texture* texture);
  // A texture (or part of it) copied to a rectangle in target pixels, tinted.
  void Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint);
  // A w x h image of straight-alpha ARGB pixels (a label), made into `texture` too, drawn
  // unscaled at whole pixel (x, y) with its alpha scaled by `alpha`. Where the fills go
  // straight into the window it is blended there too, with the arithmetic of SDL's blit
  // (so the pixels are SDL's); otherwise SDL copies the texture.
  void DrawImage(SDL_Texture* texture, const Uint32* argb, int w, int h, int x, int y, Uint8 alpha);
  // Whether DrawImage blends straight into the window now (then it needs no texture).
  bool DrawsImagesDirectly() const;
  // Off: images go through SDL's blit even where fills go straight into the window (the
  // benchmark compares both).
  void SetDirectImages(bool on) { directImagesOn_ = on; }
  // Images blended straight into the window so far (tests check the path is taken).
  size_t directImages() const { return directImages_; }
  // Sends everything pending to the renderer.
  void Flush();

  // Scratch outline the drawing code reuses to avoid allocations.
  std::vector<Vec2>& scratch() { return scratch_; }

 private:
  // The rows of the shape now in pixels_ (and holePixels_ for a ring) appended to rects_
  // from the frame before; false when they must be worked out (then Remember them).
  bool Recall(bool ring);
  void Remember(size_t first);
  void UseColor(SDL_Color c);
  // Cuts the rows added since `first` to the columns in use.
  void ClipColumns(size_t first);
  // The window's pixels when opaque rectangles can be written there now, else null.
  SDL_Surface* DirectTarget();
  void FillDirect(SDL_Surface* s);
  bool BlendDirect(SDL_Surface* s);  // false when the window's pixel format is not one it knows
  bool ImageDirect(SDL_Surface* s, const Uint32* argb, int w, int h, int x, int y, Uint8 alpha);

  SDL_Renderer* renderer_;
  bool directFill_ = false;
  bool directImagesOn_ = true;
  size_t directRects_ = 0, directImages_ = 0;
  int w_ = 0, h_ = 0;
  int colX0_ = 0, colX1_ = INT_MAX;
  // At most one kind is pending: textured triangles or rectangles of one colour.
  SDL_Texture* texture_ = nullptr;
  Mesh mesh_;
  std::vector<SDL_Rect> rects_;
  SDL_Color rectColor_{};
  std::vector<Vec2> scratch_, pixels_, holePixels_;
  // The shapes of the last frame in draw order: their points in pixels, the clip they were
  // cut to, and their rows once the same points came twice in a row.
  struct RememberedShape {
    std::vector<Vec2> points, hole;
    bool ring = false;
    int w = 0, h = 0, colX0 = 0, colX1 = 0;
    bool hasRows = false;
    std::vector<SDL_Rect> rows;
  };
  bool rememberRows_ = true;
  std::vector<RememberedShape> remembered_;
  size_t shapeIndex_ = 0;
  RememberedShape* toRemember_ = nullptr;
  size_t shapes_ = 0, rowsReused_ = 0;
  std::vector<int> tris_;
};

}  // namespace eng
