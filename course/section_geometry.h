// Pure geometry of course sections: the solid shapes, sliding-block sweeps and wind zones
// of a section (from its JSON or from live colliders), and the search for a way up.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/math.h"

namespace eng {
class Collider;
}

namespace course {

// A convex core polygon (one point: a disc; two: a capsule) grown by `radius`.
struct RoundedHull {
  std::vector<eng::Vec2> points;
  float radius = 0;
};

// A sliding block's motion: x displacement sign * (0 -> length -> 0) at `speed`.
struct Sweep {
  bool moving = false;
  float speed = 0.8f;
  float length = 3;
  float sign = 1;  // +1: sweeps right of its start, -1: left
  float phase = 0;  // seconds of sliding already done at t = 0
  float base = 0;   // subtracted from the displacement (where the shape stands at t = 0)
  // Displacement after `t` seconds of sliding from the start position.
  float At(float t) const;
};

struct Solid {
  RoundedHull shape;
  Sweep sweep;
};

// A trigger box that pushes the balloon sideways while it touches it.
struct WindZone {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  float push = 0;  // x velocity, units per second (LeftWind: negative)
};

struct SectionGeometry {
  std::vector<Solid> solids;
  std::vector<WindZone> winds;
  bool anyMoving() const;
  // Extent of every solid over its whole sweep.
  void Bounds(float& minX, float& maxX, float& minY, float& maxY) const;
};

// Reads a section template (a NODE of the content format). Colliders that are not
// triggers become solids; "LeftWind"/"RightWind" triggers become wind zones (push
// `windSpeed`); other triggers are ignored. Throws std::runtime_error on malformed input.
SectionGeometry SectionFromJson(const nlohmann::json& node, float windSpeed = 6);

// Adds a live collider (world coordinates, as the physics world sees it) as a solid or
// a wind zone. Disabled colliders and inactive nodes are skipped.
void AddCollider(SectionGeometry& geom, const eng::Collider& c, float windSpeed = 6, const Sweep& sweep = {});

// The balloon as the search sees it: a small core box grown by a radius. The core's
// x half-size covers the tilt of the capsule.
struct BalloonShape {
  float coreHalfX = 0.043f;  // 0.125 * sin(20 degrees): the capsule's segment tilted
  float coreHalfY = 0.125f;  // (0.95 - 0.7) / 2
  float radius = 0.35f;
  // The game's capsule (0.7 x 0.95, tilting up to 20 degrees) grown by `margin`.
  static BalloonShape Game(float margin);
};

// Speeds of one phase of an endless run.
struct Flight {
  float climb = 8.45f;   // units per second
  float side = 10.8f;    // largest sideways speed, units per second
  float halfWidth = 3.01f;
  // climb = 5 (increase - 1), side = 16 increase 0.5 * 0.5 (full tilt), with the
  // increase a run has reached by climbing into `phase` from phase 1.
  static Flight AtPhase(int phase);
};

using Intervals = std::vector<std::pair<float, float>>;  // sorted, disjoint [lo, hi]

// Balloon-centre x positions at height y and time t where the balloon would touch a solid.
Intervals BlockedAt(const SectionGeometry& g, const BalloonShape& b, float y, float t);

struct PassResult {
  bool passed = false;
  float closedAt = 0;  // height where the last way closed (when not passed)
  Intervals exits;     // reachable centre positions at the top
};

// Climbs from y0 to y1 in steps of dy starting with the centre anywhere in `entry` at
// time t0, widening the reachable positions by the sideways reach (less a headwind) and
// removing those that touch a solid.
PassResult Fly(const SectionGeometry& g, const Flight& f, const BalloonShape& b, Intervals entry, float y0,
               float y1, float t0, float dy = 0.05f);

// Positions from which the balloon can still climb to y1 without touching a solid, for
// every height step from y0 (index 0) to y1 (the last): each set is the free positions at
// its height that reach the set above within one step's sideways reach. A wind touching
// a height is taken as acting across the whole shaft there (conservative).
std::vector<Intervals> SafeSets(const SectionGeometry& g, const Flight& f, const BalloonShape& b, float y0, float y1,
                                float t0, float dy = 0.05f);

// Helpers on interval sets.
Intervals Normalize(Intervals v);
Intervals Intersect(const Intervals& a, const Intervals& b);
Intervals Complement(const Intervals& v, float lo, float hi);
float Measure(const Intervals& v);
bool Contains(const Intervals& v, float x);

}  // namespace course
