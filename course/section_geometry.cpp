// Section geometry: shapes from section JSON and live colliders, their cuts by a
// horizontal line once grown by the balloon, and the step-by-step search for a way up.
#include "course/section_geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/node.h"
#include "platform/physics.h"

namespace course {

namespace {

// Turns colliders, from section JSON or from live nodes, into convex hulls with a radius and wind
// rectangles, then works out where a climbing balloon can be. BlockedAt swells the solids by the
// balloon's shape, so the balloon counts as a point, and cuts them at one height into x intervals.
// Fly carries the reachable intervals upwards row by row, while SafeSets works down from the top
// to find where a way up remains. Both need sorted, disjoint intervals, which Normalize restores
// after each growth.
constexpr float kPi = 3.14159265358979f;

// 2D affine transform: p' = m * p + t.
struct Xform {
  float a = 1, b = 0, c = 0, d = 1;  // [a b; c d]
  eng::Vec2 t{};
  eng::Vec2 Apply(eng::Vec2 p) const { return {a * p.x + b * p.y + t.x, c * p.x + d * p.y + t.y}; }
  // The child's transform acts first, then this one, so a chain of calls from the root down gives
  // local-to-section coordinates.
  Xform Then(const Xform& child) const {  // this * child
    Xform r;
    r.a = a * child.a + b * child.c;
    r.b = a * child.b + b * child.d;
    r.c = c * child.a + d * child.c;
    r.d = c * child.b + d * child.d;
    r.t = Apply(child.t);
    return r;
  }
  // Lengths of the two transformed unit axes, the larger one winning. A radius of 0.5 under scale
  // (2, 1) becomes 1: a stretched circle is taken as the larger circle, not as an ellipse.
  float MaxScale() const { return std::max(std::hypot(a, c), std::hypot(b, d)); }
};

// Scales first, then rotates counter-clockwise, then moves.
Xform Local(eng::Vec2 pos, float rotDeg, eng::Vec2 scale) {
  float r = rotDeg * kPi / 180.0f, cs = std::cos(r), sn = std::sin(r);
  Xform x;
  x.a = cs * scale.x;
  x.b = -sn * scale.y;
  x.c = sn * scale.x;
  x.d = cs * scale.y;
  x.t = pos;
  return x;
}

// Positive when the path o, a, b turns left, zero when the three are in line.
float Cross(eng::Vec2 o, eng::Vec2 a, eng::Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Monotone chain: the lower side from left to right, then the upper side back. The result runs
// counter-clockwise without repeated or in-line points; points all on one line come back as just
// the two ends.
std::vector<eng::Vec2> Hull(std::vector<eng::Vec2> p) {
  std::sort(p.begin(), p.end(), [](eng::Vec2 u, eng::Vec2 v) { return u.x < v.x || (u.x == v.x && u.y < v.y); });
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;
  std::vector<eng::Vec2> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The bound lo keeps the finished lower side from being popped while the upper side is built.
  for (size_t i = p.size() - 1, lo = k + 1; i-- > 0;) {
    while (k >= lo && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The way back ends on the starting point again, so the last entry is dropped.
  h.resize(k - 1);
  return h;
}

// The x range where the horizontal line at y crosses the polygon's boundary.
void CutPolygon(const std::vector<eng::Vec2>& p, float y, float& lo, float& hi) {
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    eng::Vec2 a = p[i], b = p[(i + 1) % n];
    if ((a.y <= y && y <= b.y) || (b.y <= y && y <= a.y)) {
      // The edge from (0, 0) to (2, 4) cut at y = 1 gives x = 0.5. A level edge would divide by
      // zero, so it adds both of its ends instead.
      float x = (a.y == b.y) ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      if (a.y == b.y) {
        lo = std::min(lo, b.x);
        hi = std::max(hi, b.x);
      }
    }
  }
}

// Cut of a rounded hull by the line at y; false when it misses.
bool CutRounded(const std::vector<eng::Vec2>& core, float radius, float y, float& lo, float& hi) {
  // Starts inside out, because each piece below only widens the range. A convex shape meets a line
  // in one stretch, so the lowest and highest x over the core, the corner discs and the edge bands
  // are the whole cut.
  lo = 1e30f;
  hi = -1e30f;
  size_t n = core.size();
  if (n >= 3) CutPolygon(core, y, lo, hi);
  for (size_t i = 0; i < n; ++i) {
    eng::Vec2 v = core[i];
    float dy = y - v.y;
    if (std::fabs(dy) < radius) {
      // Half the chord of the corner's disc: radius 0.5 cut 0.3 above the centre gives 0.4 to each
      // side.
      float w = std::sqrt(radius * radius - dy * dy);
      lo = std::min(lo, v.x - w);
      hi = std::max(hi, v.x + w);
    }
    if (n >= 2 && radius > 0) {
      eng::Vec2 u = core[(i + 1) % n];
      float ex = u.x - v.x, ey = u.y - v.y, len = std::hypot(ex, ey);
      if (len <= 0) continue;
      // The edge's normal, scaled to the radius; the band reaches that far to both sides, so the
      // winding of the core does not matter.
      eng::Vec2 nrm{-ey / len * radius, ex / len * radius};
      std::vector<eng::Vec2> band{v - nrm, u - nrm, u + nrm, v + nrm};
      CutPolygon(band, y, lo, hi);
    }
  }
  // Still inside out when no piece met the line.
  return lo <= hi;
}

// The pointer refers into o and is valid only as long as o is left unchanged.
const nlohmann::json* Member(const nlohmann::json& o, const char* k) {
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

float Num(const nlohmann::json& o, const char* k, float def) {
  const auto* v = Member(o, k);
  if (!v) return def;
  if (!v->is_number()) throw std::runtime_error(std::string("\"") + k + "\" must be a number");
  return v->get<float>();
}

eng::Vec2 Pair(const nlohmann::json& o, const char* k, eng::Vec2 def) {
  const auto* v = Member(o, k);
  if (!v) return def;
  if (!v->is_array() || v->size() < 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
    throw std::runtime_error(std::string("\"") + k + "\" must be [x, y]");
  return {(*v)[0].get<float>(), (*v)[1].get<float>()};
}

// A collider's shape in the frame given by `x` (local -> target coordinates).
RoundedHull ShapeOf(const std::string& shape, eng::Vec2 offset, eng::Vec2 size, float radius,
                    const std::vector<eng::Vec2>& points, const Xform& x) {
  // One point with a radius is a disc, two are a capsule, three or more a rounded polygon. Radius
  // 0 leaves sharp corners.
  RoundedHull h;
  if (shape == "box") {
    for (float sx : {-0.5f, 0.5f})
      for (float sy : {-0.5f, 0.5f}) h.points.push_back(x.Apply({offset.x + sx * size.x, offset.y + sy * size.y}));
    // Puts the corners in order round the box, which the loops above do not do and which a
    // mirroring scale would reverse.
    h.points = Hull(h.points);
  } else if (shape == "circle") {
    h.points.push_back(x.Apply(offset));
    h.radius = radius * x.MaxScale();
  } else if (shape == "capsule") {
    // Distance from the middle to each cap's centre: size (1, 3) gives 1, with a radius of 0.5. A
    // capsule wider than tall gets 0 and becomes a disc as wide as size.x.
    float half = std::max(0.0f, (size.y - size.x) / 2);
    h.points.push_back(x.Apply({offset.x, offset.y - half}));
    h.points.push_back(x.Apply({offset.x, offset.y + half}));
    h.radius = size.x / 2 * x.MaxScale();
  } else if (shape == "polygon") {
    for (auto p : points) h.points.push_back(x.Apply({p.x + offset.x, p.y + offset.y}));
    // Dents in the outline are filled in, since the cut below relies on convex shapes.
    h.points = Hull(h.points);
  } else {
    throw std::runtime_error("unknown collider shape \"" + shape + "\"");
  }
  return h;
}

void AddShape(SectionGeometry& g, RoundedHull h, bool trigger, const std::string& tag, const Sweep& sweep,
              float windSpeed) {
  if (!trigger) {
    g.solids.push_back({std::move(h), sweep});
    return;
  }
  // Other triggers neither block nor push the balloon, so they are dropped.
  if (tag != "LeftWind" && tag != "RightWind") return;
  // Push is signed along x, negative to the left. The zone is the upright box round the shape, so
  // a rotated one covers more than its outline.
  WindZone z{1e30f, -1e30f, 1e30f, -1e30f, tag == "LeftWind" ? -windSpeed : windSpeed};
  for (auto p : h.points) {
    z.minX = std::min(z.minX, p.x - h.radius);
    z.maxX = std::max(z.maxX, p.x + h.radius);
    z.minY = std::min(z.minY, p.y - h.radius);
    z.maxY = std::max(z.maxY, p.y + h.radius);
  }
  g.winds.push_back(z);
}

// The sweep is passed by value: a sliding node hands it on to its children, while its siblings
// keep the one their parent gave them.
void Walk(const nlohmann::json& n, const Xform& parent, Sweep sweep, bool top, SectionGeometry& g, float windSpeed) {
  if (!n.is_object()) throw std::runtime_error("a node must be an object");
  const auto* active = Member(n, "active");
  if (active && active->is_boolean() && !active->get<bool>()) return;
  // The root's own position, rotation and scale are ignored, so results are relative to the
  // section wherever it is placed.
  Xform here = top ? Xform{} : parent.Then(Local(Pair(n, "pos", {0, 0}), Num(n, "rot", 0), Pair(n, "scale", {1, 1})));
  const auto* comps = Member(n, "components");
  if (comps) {
    if (!comps->is_array()) throw std::runtime_error("\"components\" must be a list");
    for (const auto& c : *comps) {
      // A separate pass before the colliders, so the order of components in the list does not
      // matter.
      if (c.value("type", "") == "MovingBlockScr") {
        sweep.moving = true;
        sweep.speed = Num(c, "cspeed", 0.8f);
        sweep.length = Num(c, "mapsize", 3);
        sweep.sign = c.value("isLeft", true) ? 1.0f : -1.0f;
      }
    }
    for (const auto& c : *comps) {
      if (c.value("type", "") != "collider") continue;
      if (c.contains("enabled") && !c.value("enabled", true)) continue;
      std::vector<eng::Vec2> pts;
      if (const auto* p = Member(c, "points")) {
        if (!p->is_array()) throw std::runtime_error("\"points\" must be a list");
        for (const auto& q : *p) {
          if (!q.is_array() || q.size() < 2) throw std::runtime_error("a point must be [x, y]");
          pts.push_back({q[0].get<float>(), q[1].get<float>()});
        }
      }
      AddShape(g, ShapeOf(c.value("shape", "box"), Pair(c, "offset", {0, 0}), Pair(c, "size", {1, 1}),
                          Num(c, "radius", 0.5f), pts, here),
               c.value("trigger", false), c.value("tag", ""), sweep, windSpeed);
    }
  }
  if (const auto* kids = Member(n, "children")) {
    if (!kids->is_array()) throw std::runtime_error("\"children\" must be a list");
    for (const auto& k : *kids) Walk(k, here, sweep, false, g, windSpeed);
  }
}

}  // namespace

// Offset in x from where the shape was recorded. For a live block, base cancels the distance
// already covered, so the offset at t = 0 is 0.
float Sweep::At(float t) const {
  if (!moving || speed <= 0 || length <= 0) return 0;
  float leg = length / speed, u = std::fmod(std::max(t + phase, 0.0f), 2 * leg);
  // Out on the first leg, back on the second: with speed 1 and length 3, a time of 4 gives 6 - 4 =
  // 2.
  return sign * (u < leg ? u * speed : 2 * length - u * speed) - base;
}

bool SectionGeometry::anyMoving() const {
  return std::any_of(solids.begin(), solids.end(), [](const Solid& s) { return s.sweep.moving; });
}

// Covers the solids over their full sweep but not the wind zones. With no solids the minimums stay
// above the maximums.
void SectionGeometry::Bounds(float& minX, float& maxX, float& minY, float& maxY) const {
  minX = minY = 1e30f;
  maxX = maxY = -1e30f;
  for (const auto& s : solids) {
    float lo = s.sweep.moving ? std::min(0.0f, s.sweep.sign * s.sweep.length) : 0;
    float hi = s.sweep.moving ? std::max(0.0f, s.sweep.sign * s.sweep.length) : 0;
    for (auto p : s.shape.points) {
      minX = std::min(minX, p.x + lo - s.shape.radius);
      maxX = std::max(maxX, p.x + hi + s.shape.radius);
      minY = std::min(minY, p.y - s.shape.radius);
      maxY = std::max(maxY, p.y + s.shape.radius);
    }
  }
}

SectionGeometry SectionFromJson(const nlohmann::json& node, float windSpeed) {
  SectionGeometry g;
  Walk(node, Xform{}, Sweep{}, true, g, windSpeed);
  return g;
}

void AddCollider(SectionGeometry& geom, const eng::Collider& c, float windSpeed, const Sweep& sweep) {
  const eng::Node& n = c.node();
  if (!c.enabled() || !n.activeInHierarchy()) return;
  eng::Vec3 p = n.position();
  Xform x = Local({p.x, p.y}, n.rotation(), n.lossyScale());
  // Indexed by the collider's shape value, so the order must follow that enum.
  static const char* names[] = {"box", "circle", "capsule", "polygon"};
  RoundedHull h = ShapeOf(names[static_cast<int>(c.shape)], c.offset, c.size, c.radius, c.points, x);
  AddShape(geom, std::move(h), c.isTrigger, c.tag, sweep, windSpeed);
}

BalloonShape BalloonShape::Game(float margin) {
  BalloonShape b;
  b.radius += margin;
  return b;
}

Flight Flight::AtPhase(int phase) {
  // The product is the sum 1 + 2 + ... + phase: phase 3 gives 6, so inc is 2.68 + 0.054 = 2.734
  // and the climb 5 * 1.734 = 8.67.
  float inc = 2.68f + 0.00006f * 150.0f * static_cast<float>(phase * (phase + 1) / 2);
  Flight f;
  f.climb = 5.0f * (inc - 1.0f);
  f.side = 16.0f * inc * 0.5f * 0.5f;
  return f;
}

// The x values the balloon's centre may not take at height y and time t, as sorted, disjoint
// intervals.
Intervals BlockedAt(const SectionGeometry& g, const BalloonShape& b, float y, float t) {
  Intervals out;
  std::vector<eng::Vec2> grown;
  for (const auto& s : g.solids) {
    float dx = s.sweep.At(t);
    grown.clear();
    for (auto p : s.shape.points)
      for (float sx : {-b.coreHalfX, b.coreHalfX})
        for (float sy : {-b.coreHalfY, b.coreHalfY}) grown.push_back({p.x + dx + sx, p.y + sy});
    // Each corner moved by the four corners of the balloon's core spans the swollen solid; the
    // hull puts those points in order and drops the inner ones.
    grown = Hull(grown);
    float lo, hi;
    // The two radii add up, which completes the swelling by the balloon's round edge.
    if (CutRounded(grown, s.shape.radius + b.radius, y, lo, hi)) out.push_back({lo, hi});
  }
  return Normalize(std::move(out));
}

// Follows all positions the balloon can reach from entry. Solids are tested only at rows dy apart,
// so dy has to stay small against the height of the swollen solids.
PassResult Fly(const SectionGeometry& g, const Flight& f, const BalloonShape& b, Intervals entry, float y0,
               float y1, float t0, float dy) {
  PassResult r;
  const float hw = f.halfWidth;
  const float dt = dy / f.climb;
  Intervals shaft{{-hw, hw}};
  // Entry positions that are already blocked at y0 are removed before the climb starts.
  Intervals cur = Intersect(Intersect(Normalize(std::move(entry)), shaft), Complement(BlockedAt(g, b, y0, t0), -hw, hw));
  float t = t0;
  int steps = static_cast<int>(std::ceil((y1 - y0) / dy));
  float halfW = b.coreHalfX + b.radius, halfH = b.coreHalfY + b.radius;
  for (int i = 0; i <= steps && !cur.empty(); ++i) {
    float y = y0 + static_cast<float>(i) * dy;
    if (i == steps) {
      // A position is left at the last row, which is at y1 or less than one dy above it.
      r.passed = true;
      r.exits = cur;
      return r;
    }
    Intervals grown;
    for (auto [lo, hi] : cur) {
      // Winds the balloon may touch anywhere in [lo, hi]; no wind where none reaches.
      float most = 0, least = 0;
      bool covered = false;
      for (const auto& z : g.winds) {
        if (y + halfH <= z.minY || y - halfH >= z.maxY) continue;
        if (hi <= z.minX - halfW || lo >= z.maxX + halfW) continue;
        most = std::max(most, z.push);
        least = std::min(least, z.push);
        if (lo >= z.minX - halfW && hi <= z.maxX + halfW) covered = true;
      }
      if (covered) {  // no still air inside this stretch: the wind always acts
        most = least = 0;
        for (const auto& z : g.winds)
          if (!(y + halfH <= z.minY || y - halfH >= z.maxY) && lo >= z.minX - halfW && hi <= z.maxX + halfW)
            most = least = z.push;
      }
      // A push shortens the reach against it. With side 10, push 2 and dt 0.005, a covered stretch
      // grows 0.04 to the left and 0.06 to the right. If only partly in the wind, it grows 0.04
      // and 0.05, the smaller reach on each side.
      grown.push_back({lo - (f.side - most) * dt, hi + (f.side + least) * dt});
    }
    // Time moves on before the next row is tested, so sliding blocks stand where they will be when
    // the balloon gets there.
    t += dt;
    Intervals freeNext = Complement(BlockedAt(g, b, y + dy, t), -hw, hw);
    Intervals next = Intersect(Intersect(Normalize(std::move(grown)), shaft), freeNext);
    if (next.empty()) r.closedAt = y + dy;
    cur = std::move(next);
  }
  if (cur.empty() && r.closedAt == 0) r.closedAt = y0;
  return r;
}

// Entry k holds the positions at y0 + k * dy from which a way to the top row remains; an empty
// entry means there is none from that height.
std::vector<Intervals> SafeSets(const SectionGeometry& g, const Flight& f, const BalloonShape& b, float y0, float y1,
                                float t0, float dy) {
  const float hw = f.halfWidth, dt = dy / f.climb;
  const float halfH = b.coreHalfY + b.radius;
  int steps = std::max(1, static_cast<int>(std::ceil((y1 - y0) / dy)));
  std::vector<Intervals> safe(static_cast<size_t>(steps) + 1);
  auto freeAt = [&](int k) {
    float y = y0 + static_cast<float>(k) * dy, t = t0 + static_cast<float>(k) * dt;
    return Complement(BlockedAt(g, b, y, t), -hw, hw);
  };
  safe[static_cast<size_t>(steps)] = freeAt(steps);
  for (int k = steps - 1; k >= 0; --k) {
    float y = y0 + static_cast<float>(k) * dy;
    // Winds are taken by height alone, wherever they lie in x, so this is stricter than Fly near a
    // zone that fills only part of the shaft.
    float most = 0, least = 0;
    for (const auto& z : g.winds) {
      if (y + halfH <= z.minY || y - halfH >= z.maxY) continue;
      most = std::max(most, z.push);
      least = std::min(least, z.push);
    }
    // From x the balloon reaches [x - (side - most) dt, x + (side + least) dt].
    Intervals from;
    // The reach turned round: to get to lo from the left, the balloon uses its rightward speed, so
    // that one widens the lower end. With side 10, push 2 and dt 0.005, the ends move out by 0.05
    // and 0.04.
    for (auto [lo, hi] : safe[static_cast<size_t>(k) + 1])
      from.push_back({lo - (f.side + least) * dt, hi + (f.side - most) * dt});
    safe[static_cast<size_t>(k)] = Intersect(Normalize(std::move(from)), freeAt(k));
  }
  return safe;
}

// Sorts, drops intervals that are inside out and joins those that overlap or touch: [0, 1] and [1,
// 2] become [0, 2].
Intervals Normalize(Intervals v) {
  std::sort(v.begin(), v.end());
  Intervals out;
  for (auto [lo, hi] : v) {
    if (hi < lo) continue;
    if (!out.empty() && lo <= out.back().second)
      out.back().second = std::max(out.back().second, hi);
    else
      out.push_back({lo, hi});
  }
  return out;
}

// Both lists must be sorted and disjoint. A shared single point is kept as an interval of zero
// width, so a search can start from one exact position.
Intervals Intersect(const Intervals& a, const Intervals& b) {
  Intervals out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    float lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
    if (lo <= hi) out.push_back({lo, hi});
    // The interval that ends first cannot meet anything further on in the other list.
    if (a[i].second < b[j].second)
      ++i;
    else
      ++j;
  }
  return out;
}

// The gaps of v between lo and hi; v must be sorted. [-1, 0.5] within -2 to 2 leaves [-2, -1] and
// [0.5, 2], so a gap includes the edge of the interval beside it.
Intervals Complement(const Intervals& v, float lo, float hi) {
  Intervals out;
  float at = lo;
  for (auto [a, b] : v) {
    if (a > at) out.push_back({at, std::min(a, hi)});
    // The maximum keeps the position from moving back when an interval ends before lo.
    at = std::max(at, b);
    if (at >= hi) break;
  }
  if (at < hi) out.push_back({at, hi});
  return Normalize(out);
}

// Total length; overlapping intervals would be counted twice, so pass a normalized list.
float Measure(const Intervals& v) {
  float m = 0;
  for (auto [lo, hi] : v) m += hi - lo;
  return m;
}

// Both ends count as inside.
bool Contains(const Intervals& v, float x) {
  return std::any_of(v.begin(), v.end(), [x](const auto& iv) { return iv.first <= x && x <= iv.second; });
}

}  // namespace course
