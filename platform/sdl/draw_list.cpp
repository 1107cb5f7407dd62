// Batching of the frame's draw calls.
#include "platform/sdl/draw_list.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Shapes become rectangles of whole pixels in rects_, all of one colour, while textured triangles
// collect in mesh_ under one texture. UseColor and Geometry flush whatever does not fit the
// pending batch, which keeps the painting order, and Copy flushes and then draws at once.
// SetBounds has to come before any shape, because with the initial size of 0 x 0 everything is
// clipped away. A last Flush is needed before the frame is shown.
bool Same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
}  // namespace

void DrawList::UseColor(SDL_Color c) {
  if (!mesh_.empty() || (!rects_.empty() && !Same(c, rectColor_))) Flush();
  rectColor_ = c;
}

void DrawList::FillRect(float x, float y, float w, float h, SDL_Color c) {
  if (c.a == 0 || w <= 0 || h <= 0) return;
  // Pixels whose centres are inside, as for every other shape.
  int x0 = std::max(0, static_cast<int>(std::ceil(x - 0.5f)));
  int y0 = std::max(0, static_cast<int>(std::ceil(y - 0.5f)));
  // The end is exclusive: x = 10.4 and w = 2 give x0 = 10 and x1 = 12, so columns 10 and 11 are
  // filled, and a neighbour starting at 12.4 begins at 12 without gap or overlap.
  int x1 = std::min(w_, static_cast<int>(std::ceil(x + w - 0.5f)));
  int y1 = std::min(h_, static_cast<int>(std::ceil(y + h - 0.5f)));
  if (x1 <= x0 || y1 <= y0) return;
  UseColor(c);
  rects_.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
}

void DrawList::FillConvex(const Affine& xf, const std::vector<Vec2>& poly, SDL_Color c) {
  if (c.a == 0 || poly.size() < 3) return;
  pixels_.clear();
  for (Vec2 p : poly) pixels_.push_back(xf(p));
  // Comes before the spans are added, since a flush here must send only the rectangles of the old
  // colour.
  UseColor(c);
  ConvexSpans(pixels_, w_, h_, rects_);
}

void DrawList::FillConvexRing(const Affine& xf, const std::vector<Vec2>& outer, const std::vector<Vec2>& inner,
                              SDL_Color c) {
  if (c.a == 0 || outer.size() < 3) return;
  pixels_.clear();
  for (Vec2 p : outer) pixels_.push_back(xf(p));
  holePixels_.clear();
  for (Vec2 p : inner) holePixels_.push_back(xf(p));
  UseColor(c);
  ConvexRingSpans(pixels_, holePixels_, w_, h_, rects_);
}

void DrawList::FillPolygon(const Affine& xf, const std::vector<Vec2>& poly, SDL_Color c) {
  if (c.a == 0 || poly.size() < 3) return;
  tris_.clear();
  // When no triangles can be made, the outline is filled as if it were convex.
  if (!Triangulate(poly, tris_)) return FillConvex(xf, poly, c);
  std::vector<Vec2> outline = poly;  // `poly` may be the scratch outline
  std::vector<Vec2> tri(3);
  for (size_t i = 0; i + 2 < tris_.size(); i += 3) {
    tri[0] = outline[tris_[i]];
    tri[1] = outline[tris_[i + 1]];
    tri[2] = outline[tris_[i + 2]];
    // Every triangle has the same colour, so they all join one batch.
    FillConvex(xf, tri, c);
  }
}

void DrawList::FillPolyline(const Affine& xf, const std::vector<Vec2>& points, float thickness, SDL_Color c) {
  if (c.a == 0) return;
  std::vector<Vec2> pts = points;  // `points` may be the scratch outline
  int segs = QuarterSegments(thickness / 2 * xf.pixelScale()) / 2;
  PolylinePieces(pts, thickness, segs, [&](const std::vector<Vec2>& piece) { FillConvex(xf, piece, c); });
}

// Indices count from the start of the whole mesh, so a caller adds the number of vertices already
// there to its own.
Mesh& DrawList::Geometry(SDL_Texture* texture) {
  if (texture != texture_ || !rects_.empty()) {
    Flush();
    texture_ = texture;
  }
  return mesh_;
}

void DrawList::Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst, SDL_Color tint) {
  if (!texture || tint.a == 0) return;
  Flush();
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture, tint.a);
  SDL_RenderCopyF(renderer_, texture, src, &dst);
}

SDL_Surface* DrawList::DirectTarget() {
  // With a render target set, drawing goes to a texture and the window's pixels would be the wrong
  // place.
  if (!directFill_ || SDL_GetRenderTarget(renderer_) != nullptr) return nullptr;
  SDL_Window* window = SDL_RenderGetWindow(renderer_);
  SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
  // Flush writes whole Uint32 pixels without locking or clipping, so the surface must be 32-bit,
  // need no lock and cover the bounds the rectangles were clipped to.
  if (!s || !s->pixels || SDL_MUSTLOCK(s) || s->format->BytesPerPixel != 4 || s->w < w_ || s->h < h_) return nullptr;
  SDL_RenderFlush(renderer_);  // what SDL still holds is drawn first
  return s;
}

void DrawList::Flush() {
  // Direct writes replace pixels and cannot blend, so only opaque colours qualify.
  if (!rects_.empty() && rectColor_.a == 255) {
    if (SDL_Surface* s = DirectTarget()) {
      const Uint32 px = SDL_MapRGBA(s->format, rectColor_.r, rectColor_.g, rectColor_.b, 255);
      auto* base = static_cast<Uint8*>(s->pixels);
      for (const SDL_Rect& r : rects_) {
        for (int y = r.y; y < r.y + r.h; ++y) {
          // The pitch is in bytes, so the row is found before the cast and r.x is added after it,
          // in pixels.
          std::fill_n(reinterpret_cast<Uint32*>(base + static_cast<size_t>(y) * s->pitch) + r.x, r.w, px);
        }
      }
      directRects_ += rects_.size();
      rects_.clear();
    }
  }
  if (!rects_.empty()) {
    const SDL_Color c = rectColor_;
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRects(renderer_, rects_.data(), static_cast<int>(rects_.size()));
    rects_.clear();
  }
  if (!mesh_.empty()) {
    if (texture_) {
      // Copy leaves its tint on the texture, which would otherwise colour the mesh too.
      SDL_SetTextureColorMod(texture_, 255, 255, 255);
      SDL_SetTextureAlphaMod(texture_, 255);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture_, mesh_.vertices.data(), static_cast<int>(mesh_.vertices.size()),
                       mesh_.indices.data(), static_cast<int>(mesh_.indices.size()));
  }
  mesh_.clear();
}

}  // namespace eng
