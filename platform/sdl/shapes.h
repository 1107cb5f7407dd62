// Tessellation of the vector shapes into coloured triangles: outlines of rectangles,
// rounded rectangles, ellipses and capsules, clipping for fill bars, polygons by ear
// clipping and polylines with a thickness. Points are in local units; an Affine maps
// them to target pixels.
#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

#include "platform/engine/math.h"

namespace eng {

// Local units -> target pixels: p' = M p + t.
struct Affine {
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
  Vec2 operator()(Vec2 p) const { return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty}; }
  // Pixels per local unit (geometric mean of the two axes).
  float pixelScale() const;
  bool axisAligned() const { return m01 == 0 && m10 == 0; }
};

struct Mesh {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  void clear() {
    vertices.clear();
    indices.clear();
  }
  bool empty() const { return indices.empty(); }
};

// static_cast<int>(std::ceil(x)) for |x| < 2^31, without the rounding sequence g++ emits
// for std::ceil on x86-64's baseline (which has no instruction for it): the ends of every
// row and rectangle of a frame add up.
inline int CeilToInt(float x) {
  const int i = static_cast<int>(x);  // towards zero
  return i + (static_cast<float>(i) < x ? 1 : 0);
}

// Number of segments for a quarter of a circle of this radius in pixels.
int QuarterSegments(float radiusPx);

// Convex outlines, counter-clockwise in a y-up frame, around `centre`.
void RectOutline(Vec2 centre, Vec2 size, std::vector<Vec2>& out);
void RoundedRectOutline(Vec2 centre, Vec2 size, float radius, int quarterSegments, std::vector<Vec2>& out);
void EllipseOutline(Vec2 centre, Vec2 size, int quarterSegments, std::vector<Vec2>& out);
// A stadium: the longer side of `size` is the axis, the shorter one the diameter.
void CapsuleOutline(Vec2 centre, Vec2 size, int quarterSegments, std::vector<Vec2>& out);
// Keeps the part of a convex polygon with x <= xMax.
void ClipConvexRight(std::vector<Vec2>& poly, float xMax);

// Ear clipping of a simple polygon (either winding). Appends index triples into `poly`;
// returns false (and appends nothing) for fewer than three points or a degenerate outline.
bool Triangulate(const std::vector<Vec2>& poly, std::vector<int>& out);

SDL_Color ToSdlColor(Color c, float alphaScale = 1);

// Pixel rows covered by a convex polygon given in target pixels: a pixel is in when its
// centre is (left and top edges in, right and bottom out, so neighbours never overlap).
// Rows with the same span merge into one rectangle. Clipped to 0..clipW x 0..clipH.
void ConvexSpans(const std::vector<Vec2>& pixelPoly, int clipW, int clipH, std::vector<SDL_Rect>& out);
// The same rows for the pixels of `outer` that are not pixels of `inner` (both convex, in
// target pixels): what stays visible of `outer` once `inner` is drawn over it.
void ConvexRingSpans(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, int clipW, int clipH,
                     std::vector<SDL_Rect>& out);

// The convex pieces of a polyline: a quad per segment and a disc at each inner joint.
void PolylinePieces(const std::vector<Vec2>& points, float thickness, int jointSegments,
                    const std::function<void(const std::vector<Vec2>&)>& emit);

// Appends a convex polygon as a fan.
void AppendConvex(Mesh& mesh, const Affine& xf, const std::vector<Vec2>& poly, SDL_Color color);
// Appends a simple polygon (concave allowed); falls back to a fan when ear clipping fails.
void AppendPolygon(Mesh& mesh, const Affine& xf, const std::vector<Vec2>& poly, SDL_Color color);
// Appends a polyline of the given thickness (local units), with filled joints.
void AppendPolyline(Mesh& mesh, const Affine& xf, const std::vector<Vec2>& points, float thickness,
                    SDL_Color color);
// Appends a textured quad: corners in local units (counter-clockwise from bottom left) and
// their texture coordinates.
void AppendTexturedQuad(Mesh& mesh, const Affine& xf, const Vec2 corners[4], const Vec2 uv[4],
                        SDL_Color color);

}  // namespace eng
