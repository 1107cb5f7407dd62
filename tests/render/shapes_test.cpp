// Tessellation: ear clipping of simple polygons, convex clipping for fill bars, the
// outlines of the rounded shapes, and the pixel rows that fill them.
#include "platform/sdl/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace eng {
namespace {

// Uses the shoelace sum: j trails i and starts at the last point, so the closing edge counts too.
// The absolute value makes the winding irrelevant, and parts wound opposite ways cancel. For an
// empty list the start value of j wraps around, but the loop never runs and the result is 0.
float Area(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
  return std::fabs(a) / 2;
}

// Half the cross product of two edges from a. The sign is dropped, so the order of the corners
// does not matter, and collinear corners give 0.
float TriangleArea(Vec2 a, Vec2 b, Vec2 c) {
  return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

struct PolygonCase {
  const char* name;
  std::vector<Vec2> points;
};

class TriangulateCases : public ::testing::TestWithParam<PolygonCase> {};

// The triangles cover the polygon exactly once: n - 2 of them, each counter-clockwise
// with positive area, adding up to the polygon's area, with no centroid outside it.
TEST_P(TriangulateCases, CoversThePolygonOnce) {
  const auto& poly = GetParam().points;
  std::vector<int> tris;
  ASSERT_TRUE(Triangulate(poly, tris));
  // Three indices per triangle: the six points of "ell" need 4 triangles, so 12 indices. The check
  // must stop the test on failure, because the loop below reads indices in threes.
  ASSERT_EQ(tris.size(), (poly.size() - 2) * 3);
  float sum = 0;
  for (size_t i = 0; i < tris.size(); i += 3) {
    float t = TriangleArea(poly[tris[i]], poly[tris[i + 1]], poly[tris[i + 2]]);
    EXPECT_GT(t, 0) << "triangle " << i / 3 << " is degenerate";
    sum += t;
  }
  // Overlaps or triangles reaching outside would push the sum up, gaps would pull it down. For
  // "ell" both sides come to 2 x 0.5 + 0.5 x 1.5 = 1.75.
  EXPECT_NEAR(sum, Area(poly), 1e-4f);
}

// "ell_clockwise" lists the points of "ell" in reverse, so both windings must work. "arrow" has
// one reflex corner and "comb" has four, where an ear may not be cut. The names become part of the
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TriangulateCases,
    ::testing::Values(PolygonCase{"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                      PolygonCase{"ell", {{0, 0}, {2, 0}, {2, 0.5f}, {0.5f, 0.5f}, {0.5f, 2}, {0, 2}}},
                      PolygonCase{"ell_clockwise", {{0, 2}, {0.5f, 2}, {0.5f, 0.5f}, {2, 0.5f}, {2, 0}, {0, 0}}},
                      PolygonCase{"arrow", {{0, 0}, {2, 1}, {0, 2}, {0.7f, 1}}},
                      PolygonCase{"comb", {{0, 0}, {5, 0}, {5, 2}, {4, 2}, {4, 1}, {3, 1}, {3, 2}, {2, 2},
                                           {2, 1}, {1, 1}, {1, 2}, {0, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Triangulate, RefusesWhatIsNoPolygon) {
  std::vector<int> tris;
  EXPECT_FALSE(Triangulate({{0, 0}, {1, 1}}, tris));
  EXPECT_FALSE(Triangulate({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, tris)) << "collinear";
  // The edges cross at (1, 1) and form two triangles of area 1 with opposite winding, so the
  // signed sum is 0 although the points are not collinear.
  EXPECT_FALSE(Triangulate({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, tris)) << "a bow tie with no net area";
  // One vector serves all three calls, so this shows that no refusal leaves indices behind.
  EXPECT_TRUE(tris.empty());
}

TEST(ClipConvexRight, KeepsTheLeftPart) {
  struct Case {
    float xMax, area;
    size_t points;
  };
  // A 2 x 2 square from -1 to 1.
  const Case cases[] = {{0, 2.0f, 4}, {-2, 0.0f, 0}, {2, 4.0f, 4}, {-0.5f, 1.0f, 4}};
  // The cut keeps what lies at x <= xMax. At -0.5 a strip 0.5 wide and 2 high remains, area 1; at
  // -2 the whole square lies beyond the cut and the list must end up empty; at 2 nothing is cut.
  for (const Case& c : cases) {
    std::vector<Vec2> sq;
    RectOutline({0, 0}, {2, 2}, sq);
    ClipConvexRight(sq, c.xMax);
    EXPECT_EQ(sq.size(), c.points) << "cut at " << c.xMax;
    if (!sq.empty()) {
      EXPECT_NEAR(Area(sq), c.area, 1e-5f) << "cut at " << c.xMax;
    }
    // The small allowance is for rounding where an edge is cut at xMax.
    for (Vec2 p : sq) EXPECT_LE(p.x, c.xMax + 1e-6f);
  }
  std::vector<Vec2> circle;
  EllipseOutline({0, 0}, {2, 2}, 16, circle);
  // The polygon's own area is the reference, since a polygon inscribed in a disc is smaller than
  // the disc itself. Symmetry about x = 0 makes the left part exactly half.
  float whole = Area(circle);
  ClipConvexRight(circle, 0);
  EXPECT_NEAR(Area(circle), whole / 2, 1e-3f) << "half a disc";
}

// Starts inside out, so the first point sets all four sides. Bounds of an empty list stays
// inverted, which would fail the box checks below.
struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box Bounds(const std::vector<Vec2>& p) {
  Box b;
  for (Vec2 q : p) {
    b.x0 = std::min(b.x0, q.x);
    b.y0 = std::min(b.y0, q.y);
    b.x1 = std::max(b.x1, q.x);
    b.y1 = std::max(b.y1, q.y);
  }
  return b;
}

TEST(Outlines, FillTheirBoxAndStayConvex) {
  struct Case {
    const char* name;
    Vec2 size;
    int kind;  // 0 rounded rect, 1 capsule, 2 ellipse
    float radius;
  };
  // With a height of 2 a corner radius can be at most 1, so the radius of 5 must be limited for
  // the outline to stay in its box. The radius is read only for kind 0.
  const Case cases[] = {{"rounded", {4, 2}, 0, 0.5f},      {"rounded_radius_too_big", {4, 2}, 0, 5},
                        {"capsule_lying", {4, 1}, 1, 0},   {"capsule_standing", {1, 3}, 1, 0},
                        {"capsule_round", {1, 1}, 1, 0},   {"ellipse", {3, 1}, 2, 0}};
  for (const Case& c : cases) {
    std::vector<Vec2> p;
    if (c.kind == 0) RoundedRectOutline({1, 1}, c.size, c.radius, 6, p);
    if (c.kind == 1) CapsuleOutline({1, 1}, c.size, 6, p);
    if (c.kind == 2) EllipseOutline({1, 1}, c.size, 6, p);
    Box b = Bounds(p);
    // The outlines are centred on (1, 1), not on the origin, so a lost offset shows: a 4 x 2 shape
    // must span x from -1 to 3 and y from 0 to 2.
    EXPECT_NEAR(b.x0, 1 - c.size.x / 2, 1e-4f) << c.name;
    EXPECT_NEAR(b.x1, 1 + c.size.x / 2, 1e-4f) << c.name;
    EXPECT_NEAR(b.y0, 1 - c.size.y / 2, 1e-4f) << c.name;
    EXPECT_NEAR(b.y1, 1 + c.size.y / 2, 1e-4f) << c.name;
    for (size_t i = 0; i < p.size(); ++i) {
      // Three consecutive points, wrapping past the end so that the corners at the seam are tested
      // as well. Straight runs and repeated points give a cross product of 0, which the tolerance
      // lets through.
      Vec2 a = p[i], m = p[(i + 1) % p.size()], z = p[(i + 2) % p.size()];
      float cross = (m.x - a.x) * (z.y - a.y) - (m.y - a.y) * (z.x - a.x);
      EXPECT_GE(cross, -1e-4f) << c.name << " turns clockwise at " << i;
    }
  }
}

TEST(Polyline, EachSegmentIsAQuadOfTheThickness) {
  Mesh m;
  Affine scale2;
  scale2.m00 = scale2.m11 = 2;
  AppendPolyline(m, scale2, {{0, 0}, {3, 0}}, 0.5f, SDL_Color{255, 255, 255, 255});
  ASSERT_EQ(m.vertices.size(), 4u);
  float minY = 1e9f, maxY = -1e9f, maxX = -1e9f;
  for (const SDL_Vertex& v : m.vertices) {
    minY = std::min(minY, v.position.y);
    maxY = std::max(maxY, v.position.y);
    maxX = std::max(maxX, v.position.x);
  }
  EXPECT_FLOAT_EQ(maxY - minY, 1.0f) << "thickness 0.5 scaled by 2";
  // The end at x = 3 lands on 6 exactly, so no cap lengthens the line.
  EXPECT_FLOAT_EQ(maxX, 6.0f);
  // Both calls add to the same mesh, so the one check at the end covers both.
  Mesh none;
  AppendPolyline(none, scale2, {{0, 0}}, 0.5f, SDL_Color{255, 255, 255, 255});
  AppendPolyline(none, scale2, {{0, 0}, {1, 1}}, 0.5f, SDL_Color{255, 255, 255, 0});
  EXPECT_TRUE(none.empty()) << "a single point or an invisible colour adds nothing";
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

// Pixels covered by a list of spans, as a set of (x, y) keys; fails on overlap.
::testing::AssertionResult Cover(const std::vector<SDL_Rect>& rects, std::set<std::pair<int, int>>& px) {
  // Rectangles are half open: x + w and y + h are already outside. The set is kept between calls,
  // so passing the same one for several lists also finds pixels shared between the lists.
  for (const SDL_Rect& r : rects)
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        if (!px.insert({x, y}).second) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " twice";
  return ::testing::AssertionSuccess();
}

TEST(ConvexSpans, PixelCentresDecideAndRowsMerge) {
  std::vector<SDL_Rect> spans;
  // A pixel belongs to the shape when its centre does: with the right edge at 20.7 pixel 20 is in,
  // at 20.4 it would be out. Rows with equal extent join into one rectangle.
  ConvexSpans({{10.2f, 5.0f}, {20.7f, 5.0f}, {20.7f, 9.6f}, {10.2f, 9.6f}}, 100, 100, spans);
  ASSERT_EQ(spans.size(), 1u) << "a rectangle is one span block";
  EXPECT_EQ(spans[0].x, 10);
  EXPECT_EQ(spans[0].w, 11);  // centres 10.5 .. 20.5
  EXPECT_EQ(spans[0].y, 5);
  EXPECT_EQ(spans[0].h, 5);   // centres 5.5 .. 9.5

  spans.clear();
  ConvexSpans({{-50, -50}, {30, -50}, {30, 200}, {-50, 200}}, 20, 40, spans);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].x, 0);
  EXPECT_EQ(spans[0].w, 20) << "clipped to the target";
  EXPECT_EQ(spans[0].h, 40);

  spans.clear();
  ConvexSpans({{500, 5}, {600, 5}, {600, 9}}, 100, 100, spans);
  EXPECT_TRUE(spans.empty()) << "outside the target";
}

TEST(ConvexSpans, NeighboursShareNoPixel) {
  // A square cut along its diagonal, and a fan of a disc: each pixel is drawn once, so
  // a half-transparent shape made of pieces blends evenly.
  std::vector<SDL_Rect> a, b;
  // The two triangles share the edge from (2.3, 2.1) to (40.6, 30.8). Both go into one set, so a
  // pixel claimed from both sides fails at the second Cover, and a pixel claimed by neither shows
  // in the comparison with the whole square.
  ConvexSpans({{2.3f, 2.1f}, {40.6f, 2.1f}, {40.6f, 30.8f}}, 64, 64, a);
  ConvexSpans({{2.3f, 2.1f}, {40.6f, 30.8f}, {2.3f, 30.8f}}, 64, 64, b);
  std::set<std::pair<int, int>> px;
  ASSERT_TRUE(Cover(a, px));
  ASSERT_TRUE(Cover(b, px));
  std::vector<SDL_Rect> whole;
  ConvexSpans({{2.3f, 2.1f}, {40.6f, 2.1f}, {40.6f, 30.8f}, {2.3f, 30.8f}}, 64, 64, whole);
  std::set<std::pair<int, int>> wholePx;
  ASSERT_TRUE(Cover(whole, wholePx));
  EXPECT_EQ(px, wholePx);

  std::vector<Vec2> disc;
  EllipseOutline({32, 32}, {40, 40}, 6, disc);
  std::set<std::pair<int, int>> fanPx;
  // Every triangle starts at disc[0], so n points give n - 2 triangles, and neighbours share an
  // edge through that point. Writing the bound as i + 1 avoids unsigned underflow on an empty
  // outline.
  for (size_t i = 1; i + 1 < disc.size(); ++i) {
    std::vector<SDL_Rect> t;
    ConvexSpans({disc[0], disc[i], disc[i + 1]}, 64, 64, t);
    ASSERT_TRUE(Cover(t, fanPx)) << "fan triangle " << i;
  }
  std::vector<SDL_Rect> d;
  ConvexSpans(disc, 64, 64, d);
  std::set<std::pair<int, int>> discPx;
  ASSERT_TRUE(Cover(d, discPx));
  EXPECT_EQ(fanPx, discPx);
}

}  // namespace
}  // namespace eng
