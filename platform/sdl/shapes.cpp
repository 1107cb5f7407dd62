// Tessellation of the vector shapes into triangles.
#include "platform/sdl/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979323846f;

// Twice the signed area of triangle o, a, b: positive when the turn from a to b around o is
// counter-clockwise in a y-up frame, zero when the three points are in line.
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Shoelace sum in which j trails i by one and starts at the last point, so the closing edge is
// counted too. The result is positive for counter-clockwise order, which Triangulate uses to
// detect the winding.
float SignedArea(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
  return a * 0.5f;
}

// True when q lies inside or on the counter-clockwise triangle abc.
bool InTriangle(Vec2 q, Vec2 a, Vec2 b, Vec2 c) {
  return Cross(a, b, q) >= 0 && Cross(b, c, q) >= 0 && Cross(c, a, q) >= 0;
}

SDL_Vertex Vertex(Vec2 p, SDL_Color c, Vec2 uv = {}) { return SDL_Vertex{{p.x, p.y}, c, {uv.x, uv.y}}; }

// Quarter arc around `c` from angle a0, radii rx, ry.
// The cosines and sines of the angles an outline of one kind and segment count visits,
// computed once: every frame draws the same few outlines at a few sizes, and the points
// come out exactly as when computed on the spot (the same angles, the same products).
struct Turns {
  std::vector<float> cos, sin;
};

const Turns& EllipseTurns(int n) {
  thread_local std::vector<Turns> byCount;
  if (n >= static_cast<int>(byCount.size())) byCount.resize(static_cast<size_t>(n) + 1);
  Turns& t = byCount[static_cast<size_t>(n)];
  if (t.cos.empty() && n > 0) {
    for (int i = 0; i < n; ++i) {
      float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
      t.cos.push_back(std::cos(a));
      t.sin.push_back(std::sin(a));
    }
  }
  return t;
}

const Turns* ArcTurns(float a0, int segments) {
  struct Key {
    float a0;
    int segments;
    Turns turns;
  };
  thread_local std::vector<Key> known;
  for (const Key& k : known)
    if (k.a0 == a0 && k.segments == segments) return &k.turns;
  if (known.size() >= 256) return nullptr;  // more kinds than any frame draws: no cache
  Key k{a0, segments, {}};
  for (int i = 0; i <= segments; ++i) {
    float a = a0 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(segments);
    k.turns.cos.push_back(std::cos(a));
    k.turns.sin.push_back(std::sin(a));
  }
  known.push_back(std::move(k));
  return &known.back().turns;
}

void Arc(Vec2 c, float rx, float ry, float a0, int segments, std::vector<Vec2>& out) {
  if (const Turns* t = ArcTurns(a0, segments)) {
    for (int i = 0; i <= segments; ++i) out.push_back({c.x + rx * t->cos[i], c.y + ry * t->sin[i]});
    return;
  }
  for (int i = 0; i <= segments; ++i) {
    float a = a0 + (kPi / 2) * static_cast<float>(i) / static_cast<float>(segments);
    out.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
}
}  // namespace

// Square root of the area scale, so rotation has no effect and fabs lets mirrored transforms work.
// Axis scales of 4 and 9 give 6.
float Affine::pixelScale() const { return std::sqrt(std::fabs(m00 * m11 - m01 * m10)); }

// The count grows with the square root of the radius, so large curves gain segments slowly: 16 px
// gives 6 and 100 px gives 15. The clamp keeps 2 for tiny or negative radii and 24 from 256 px
// upwards.
int QuarterSegments(float radiusPx) {
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(std::max(radiusPx, 0.0f)) * 1.5f)), 2, 24);
}

void RectOutline(Vec2 c, Vec2 s, std::vector<Vec2>& out) {
  float hx = s.x / 2, hy = s.y / 2;
  out.insert(out.end(), {{c.x - hx, c.y - hy}, {c.x + hx, c.y - hy}, {c.x + hx, c.y + hy}, {c.x - hx, c.y + hy}});
}

void RoundedRectOutline(Vec2 c, Vec2 s, float radius, int segs, std::vector<Vec2>& out) {
  float hx = std::fabs(s.x) / 2, hy = std::fabs(s.y) / 2;
  // The corners can't be larger than half the shorter side, or neighbouring arcs would overlap. A
  // 100 x 40 box with radius 30 gets 20.
  float r = std::clamp(radius, 0.0f, std::min(hx, hy));
  if (r <= 0) return RectOutline(c, s, out);
  // The arcs run in order of angle, each starting where the previous one turned to. The straight
  // sides are never added as such: they are the edges between the last point of one arc and the
  // first of the next.
  Arc({c.x + hx - r, c.y - hy + r}, r, r, -kPi / 2, segs, out);
  Arc({c.x + hx - r, c.y + hy - r}, r, r, 0, segs, out);
  Arc({c.x - hx + r, c.y + hy - r}, r, r, kPi / 2, segs, out);
  Arc({c.x - hx + r, c.y - hy + r}, r, r, kPi, segs, out);
}

void EllipseOutline(Vec2 c, Vec2 s, int segs, std::vector<Vec2>& out) {
  int n = segs * 4;
  if (n <= 0) return;
  const Turns& t = EllipseTurns(n);
  for (int i = 0; i < n; ++i) out.push_back({c.x + s.x / 2 * t.cos[i], c.y + s.y / 2 * t.sin[i]});
}

void CapsuleOutline(Vec2 c, Vec2 s, int segs, std::vector<Vec2>& out) {
  float w = std::fabs(s.x), h = std::fabs(s.y);
  float r = std::min(w, h) / 2;
  // Each cap is two quarter arcs around the same centre. The first ends on the point where the
  // second begins, so pop_back drops the duplicate. With equal sides d is 0 and the caps join into
  // a circle.
  if (w >= h) {
    float d = w / 2 - r;
    Arc({c.x + d, c.y}, r, r, -kPi / 2, segs, out);
    out.pop_back();
    Arc({c.x + d, c.y}, r, r, 0, segs, out);
    Arc({c.x - d, c.y}, r, r, kPi / 2, segs, out);
    out.pop_back();
    Arc({c.x - d, c.y}, r, r, kPi, segs, out);
  } else {
    float d = h / 2 - r;
    Arc({c.x, c.y + d}, r, r, 0, segs, out);
    out.pop_back();
    Arc({c.x, c.y + d}, r, r, kPi / 2, segs, out);
    Arc({c.x, c.y - d}, r, r, kPi, segs, out);
    out.pop_back();
    Arc({c.x, c.y - d}, r, r, 3 * kPi / 2, segs, out);
  }
}

// Walks the edges once, keeping inside corners and adding a point wherever an edge crosses the
// line. Corners exactly on xMax count as inside, and a polygon wholly to the right becomes empty.
// Order is kept, so the winding survives.
void ClipConvexRight(std::vector<Vec2>& poly, float xMax) {
  if (poly.empty()) return;
  std::vector<Vec2> out;
  out.reserve(poly.size() + 2);
  for (size_t i = 0; i < poly.size(); ++i) {
    Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    bool ina = a.x <= xMax, inb = b.x <= xMax;
    if (ina) out.push_back(a);
    if (ina != inb) {
      // The ends lie on different sides, so b.x - a.x can't be zero. For a 10 x 5 box from the
      // origin and xMax = 4, the bottom edge gives t = 0.4 and the point (4, 0); the result is
      // again a four-corner box.
      float t = (xMax - a.x) / (b.x - a.x);
      out.push_back({xMax, a.y + (b.y - a.y) * t});
    }
  }
  poly.swap(out);
}

bool Triangulate(const std::vector<Vec2>& poly, std::vector<int>& out) {
  const int n = static_cast<int>(poly.size());
  if (n < 3) return false;
  float area = SignedArea(poly);
  // Besides flat outlines, this rejects crossing ones whose halves cancel out, such as a symmetric
  // figure of eight.
  if (std::fabs(area) < 1e-9f) return false;
  std::vector<int> idx(n);
  for (int i = 0; i < n; ++i) idx[i] = area > 0 ? i : n - 1 - i;  // counter-clockwise order
  // Collected locally so that a failure halfway leaves `out` untouched. Success yields n - 2
  // triangles.
  std::vector<int> tris;
  tris.reserve(static_cast<size_t>(n - 2) * 3);
  int guard = 0;
  // Each pass cuts off one corner or returns, so n - 3 passes are enough. For a square the first
  // pass cuts corner 0 as (3, 0, 1), and the remaining (1, 2, 3) is added after the loop.
  while (idx.size() > 3 && guard < n * n) {
    ++guard;
    bool clipped = false;
    const int m = static_cast<int>(idx.size());
    for (int i = 0; i < m; ++i) {
      int ip = idx[(i + m - 1) % m], ic = idx[i], in = idx[(i + 1) % m];
      Vec2 a = poly[ip], b = poly[ic], c = poly[in];
      if (Cross(a, b, c) <= 0) continue;  // reflex or flat corner
      bool blocked = false;
      for (int k = 0; k < m && !blocked; ++k) {
        int q = idx[k];
        if (q == ip || q == ic || q == in) continue;
        Vec2 p = poly[q];
        // Another corner at the same position as a, b or c would count as inside, because
        // InTriangle includes the boundary, and would block the ear. Outlines that touch
        // themselves at a point rely on this skip.
        if ((p == a) || (p == b) || (p == c)) continue;
        blocked = InTriangle(p, a, b, c);
      }
      if (blocked) continue;
      tris.insert(tris.end(), {ip, ic, in});
      // Only the list of remaining corners shrinks. Its entries are still positions in `poly`, so
      // the triples stay valid for the caller's points.
      idx.erase(idx.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) return false;  // self-intersecting outline
  }
  if (idx.size() == 3) tris.insert(tris.end(), {idx[0], idx[1], idx[2]});
  out.insert(out.end(), tris.begin(), tris.end());
  return true;
}

// `alphaScale` affects only alpha and is applied before the clamp, so a scale above 1 saturates at
// 255. Channels round to nearest: 0.5 becomes 128.
SDL_Color ToSdlColor(Color c, float alphaScale) {
  auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return SDL_Color{b(c.r), b(c.g), b(c.b), b(c.a * alphaScale)};
}

void AppendConvex(Mesh& mesh, const Affine& xf, const std::vector<Vec2>& poly, SDL_Color color) {
  if (poly.size() < 3 || color.a == 0) return;
  // Indices are relative to the whole mesh, so the vertex count before the append is the offset
  // for this shape. Five points give the fan (0, 1, 2), (0, 2, 3), (0, 3, 4), each shifted by
  // base.
  int base = static_cast<int>(mesh.vertices.size());
  for (Vec2 p : poly) mesh.vertices.push_back(Vertex(xf(p), color));
  for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i)
    mesh.indices.insert(mesh.indices.end(), {base, base + i, base + i + 1});
}

void AppendPolygon(Mesh& mesh, const Affine& xf, const std::vector<Vec2>& poly, SDL_Color color) {
  if (poly.size() < 3 || color.a == 0) return;
  std::vector<int> tris;
  // Triangulation runs on the local points; its indices remain right after the transform because
  // the vertices are appended in the same order.
  if (!Triangulate(poly, tris)) return AppendConvex(mesh, xf, poly, color);
  int base = static_cast<int>(mesh.vertices.size());
  for (Vec2 p : poly) mesh.vertices.push_back(Vertex(xf(p), color));
  for (int i : tris) mesh.indices.push_back(base + i);
}

void PolylinePieces(const std::vector<Vec2>& pts, float thickness, int jointSegments,
                    const std::function<void(const std::vector<Vec2>&)>& emit) {
  if (pts.size() < 2 || thickness <= 0) return;
  float h = thickness / 2;
  // One buffer is reused for all pieces, so `emit` must copy the points if it needs them after it
  // returns.
  std::vector<Vec2> piece;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    Vec2 a = pts[i], b = pts[i + 1], d = b - a;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Repeated points have no direction, and the normal below divides by the length.
    if (len <= 0) continue;
    // The normal is scaled to half the thickness. From (0, 0) to (10, 0) with thickness 4 it is
    // (0, 2), giving the quad (0, -2), (10, -2), (10, 2), (0, 2). The line's two ends stay square,
    // as only inner points get discs.
    Vec2 nrm{-d.y / len * h, d.x / len * h};
    piece.assign({a - nrm, b - nrm, b + nrm, a + nrm});
    emit(piece);
  }
  // Round joints fill the wedges between segments.
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    piece.clear();
    EllipseOutline(pts[i], {thickness, thickness}, std::max(2, jointSegments), piece);
    emit(piece);
  }
}

void AppendPolyline(Mesh& mesh, const Affine& xf, const std::vector<Vec2>& pts, float thickness,
                    SDL_Color color) {
  if (color.a == 0) return;
  // Joint discs make do with half the usual segments. A 16 px radius gives 6 / 2 = 3 per quarter,
  // a 12-sided disc; PolylinePieces raises anything below 2 to 2.
  int segs = QuarterSegments(thickness / 2 * xf.pixelScale()) / 2;
  PolylinePieces(pts, thickness, segs, [&](const std::vector<Vec2>& piece) { AppendConvex(mesh, xf, piece, color); });
}

namespace {
// The left and right ends, in target pixels, of every row of a convex polygon that the
// rows from `row0` up to `row1` (exclusive) cross: the smallest and the largest crossing
// of an edge with the row's centre line (none: left > right). False when no row is
// covered.
bool RowEnds(const std::vector<Vec2>& poly, int clipH, int& row0, int& row1, std::vector<float>& lefts,
             std::vector<float>& rights) {
  if (poly.size() < 3) return false;
  float ymin = poly[0].y, ymax = poly[0].y;
  for (Vec2 p : poly) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  row0 = std::max(0, CeilToInt(ymin - 0.5f));
  row1 = std::min(clipH, CeilToInt(ymax - 0.5f));  // exclusive
  if (row1 <= row0) return false;
  // Each edge writes its crossing into the rows it spans: the left and right ends of a row
  // are the smallest and largest crossings.
  lefts.assign(static_cast<size_t>(row1 - row0), 1e30f);
  rights.assign(static_cast<size_t>(row1 - row0), -1e30f);
  float* left = lefts.data() - row0;  // indexed by row
  float* right = rights.data() - row0;
  const size_t n = poly.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    Vec2 a = poly[j], b = poly[i];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    // Rows whose centre y satisfies a.y <= y < b.y.
    const int r0 = std::max(row0, CeilToInt(a.y - 0.5f));
    const int r1 = std::min(row1, CeilToInt(b.y - 0.5f));
    if (a.x == b.x) {
      // An upright edge crosses every row at its own x (the general form below adds
      // a zero to it): the long sides of spires, walls and boxes.
      for (int row = r0; row < r1; ++row) {
        left[row] = std::min(left[row], a.x);
        right[row] = std::max(right[row], a.x);
      }
      continue;
    }
    const float slope = (b.x - a.x) / (b.y - a.y);
    for (int row = r0; row < r1; ++row) {
      const float x = a.x + (static_cast<float>(row) + 0.5f - a.y) * slope;
      left[row] = std::min(left[row], x);
      right[row] = std::max(right[row], x);
    }
  }
  return true;
}

// The pixels [x0, x1) of a row whose ends are l and r (none: x1 <= x0), by the pixel
// centre rule, within 0..clipW.
inline void RowSpan(float l, float r, int clipW, int& x0, int& x1) {
  if (r < l) {
    x0 = x1 = 0;
    return;
  }
  x0 = std::max(0, CeilToInt(l - 0.5f));
  x1 = std::min(clipW, CeilToInt(r - 0.5f));
}

// Appends the pieces of one row, growing the rectangles of the row above where they match.
// `open` holds the indices of the previous row's pieces (-1: none).
void EmitRow(int row, const int* xs, int pieces, int open[2], std::vector<SDL_Rect>& out) {
  // Both slots are visited even for a single piece, so an unused or empty slot is closed and can't
  // be extended by a later row. Rows 5 and 6 with the span [10, 20) become one rectangle at y = 5
  // with height 2.
  for (int p = 0; p < 2; ++p) {
    if (p >= pieces || xs[2 * p + 1] <= xs[2 * p]) {
      open[p] = -1;
      continue;
    }
    int x0 = xs[2 * p], w = xs[2 * p + 1] - x0;
    if (open[p] >= 0) {
      SDL_Rect& r = out[static_cast<size_t>(open[p])];
      if (r.x == x0 && r.w == w && r.y + r.h == row) {
        ++r.h;
        continue;
      }
    }
    out.push_back(SDL_Rect{x0, row, w, 1});
    // Stored as an index because a later push_back may move the rectangles.
    open[p] = static_cast<int>(out.size()) - 1;
  }
}
}  // namespace

// An upright rectangle (four corners, edges along the axes) as one pixel rectangle, by the
// same pixel-centre rule as the rows. False for any other outline.
bool UprightRect(const std::vector<Vec2>& poly, int clipW, int clipH, SDL_Rect& out) {
  if (poly.size() != 4) return false;
  for (size_t i = 0, j = 3; i < 4; j = i++)
    if (poly[i].x != poly[j].x && poly[i].y != poly[j].y) return false;
  float xl = std::min(std::min(poly[0].x, poly[1].x), std::min(poly[2].x, poly[3].x));
  float xr = std::max(std::max(poly[0].x, poly[1].x), std::max(poly[2].x, poly[3].x));
  float yt = std::min(std::min(poly[0].y, poly[1].y), std::min(poly[2].y, poly[3].y));
  float yb = std::max(std::max(poly[0].y, poly[1].y), std::max(poly[2].y, poly[3].y));
  int x0 = std::max(0, CeilToInt(xl - 0.5f));
  int x1 = std::min(clipW, CeilToInt(xr - 0.5f));
  int y0 = std::max(0, CeilToInt(yt - 0.5f));
  int y1 = std::min(clipH, CeilToInt(yb - 0.5f));
  out = SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  return true;
}

void ConvexSpans(const std::vector<Vec2>& poly, int clipW, int clipH, std::vector<SDL_Rect>& out) {
  SDL_Rect box;
  if (UprightRect(poly, clipW, clipH, box)) {
    if (box.w > 0 && box.h > 0) out.push_back(box);
    return;
  }
  static thread_local std::vector<float> lefts, rights;
  int row0 = 0, row1 = 0;
  if (!RowEnds(poly, clipH, row0, row1, lefts, rights)) return;
  // Each row's span, grown into the rectangle of the row above when it is the same.
  size_t open = SIZE_MAX;
  for (int row = row0; row < row1; ++row) {
    int x0 = 0, x1 = 0;
    RowSpan(lefts[static_cast<size_t>(row - row0)], rights[static_cast<size_t>(row - row0)], clipW, x0, x1);
    if (x1 <= x0) {
      open = SIZE_MAX;
      continue;
    }
    if (open != SIZE_MAX && out[open].x == x0 && out[open].w == x1 - x0) {
      ++out[open].h;
      continue;
    }
    open = out.size();
    out.push_back(SDL_Rect{x0, row, x1 - x0, 1});
  }
}

void ConvexRingSpans(const std::vector<Vec2>& outer, const std::vector<Vec2>& inner, int clipW, int clipH,
                     std::vector<SDL_Rect>& out) {
  SDL_Rect ob, ib;
  if (UprightRect(outer, clipW, clipH, ob) && UprightRect(inner, clipW, clipH, ib)) {
    if (ob.w <= 0 || ob.h <= 0) return;
    // The frame around the hole: the rows above and below it, then its two sides.
    int hx0 = std::max(ob.x, ib.x), hx1 = std::min(ob.x + ob.w, ib.x + ib.w);
    int hy0 = std::max(ob.y, ib.y), hy1 = std::min(ob.y + ob.h, ib.y + ib.h);
    if (hx1 <= hx0 || hy1 <= hy0) {
      out.push_back(ob);
      return;
    }
    auto add = [&](int x0, int y0, int x1, int y1) {
      if (x1 > x0 && y1 > y0) out.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
    };
    add(ob.x, ob.y, ob.x + ob.w, hy0);
    add(ob.x, hy0, hx0, hy1);
    add(hx1, hy0, ob.x + ob.w, hy1);
    add(ob.x, hy1, ob.x + ob.w, ob.y + ob.h);
    return;
  }
  static thread_local std::vector<float> ol, orr, il, ir;
  int orow0 = 0, orow1 = 0, irow0 = 0, irow1 = 0;
  if (!RowEnds(outer, clipH, orow0, orow1, ol, orr)) return;
  const bool hole = RowEnds(inner, clipH, irow0, irow1, il, ir);
  int open[2] = {-1, -1};
  for (int row = orow0; row < orow1; ++row) {
    int o0 = 0, o1 = 0;
    RowSpan(ol[static_cast<size_t>(row - orow0)], orr[static_cast<size_t>(row - orow0)], clipW, o0, o1);
    int i0 = 0, i1 = 0;
    if (hole && row >= irow0 && row < irow1) {
      int h0 = 0, h1 = 0;
      RowSpan(il[static_cast<size_t>(row - irow0)], ir[static_cast<size_t>(row - irow0)], clipW, h0, h1);
      i0 = std::max(o0, h0);
      i1 = std::min(o1, h1);
    }
    if (i1 <= i0) {
      int xs[2] = {o0, o1};
      EmitRow(row, xs, 1, open, out);
    } else {
      int xs[4] = {o0, i0, i1, o1};
      EmitRow(row, xs, 2, open, out);
    }
  }
}

void AppendTexturedQuad(Mesh& mesh, const Affine& xf, const Vec2 corners[4], const Vec2 uv[4], SDL_Color color) {
  int base = static_cast<int>(mesh.vertices.size());
  for (int i = 0; i < 4; ++i) mesh.vertices.push_back(Vertex(xf(corners[i]), color, uv[i]));
  // Two triangles sharing the diagonal from corner 0 to corner 2, so the corners must be given in
  // order around the quad.
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace eng
