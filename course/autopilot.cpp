// Autopilot: reads the pooled sections and rain drops near the balloon, works out which
// positions still lead somewhere over the next few units, and steers for the widest one.
#include "course/autopilot.h"

#include <algorithm>
#include <cmath>

#include "core/game_manager.h"
#include "course/moving_block.h"
#include "platform/physics.h"

namespace {

constexpr float kStill = 1e-4f;  // "no tilt" that still counts as a tilt reading
constexpr float kStep = 0.05f;   // height step of the search
constexpr float kAim = 0.4f;     // how far ahead the aim is taken, world units

course::Intervals Dilate(const course::Intervals& v, float r) {
  course::Intervals out;
  for (auto [lo, hi] : v) out.push_back({lo - r, hi + r});
  return course::Normalize(std::move(out));
}

// Where a live sliding block is heading, as a sweep measured from where it stands now.
course::Sweep SweepOf(const MovingBlockScr& m) {
  course::Sweep s;
  float len = static_cast<float>(m.mapsize);
  if (!m.canMove || m.cspeed <= 0 || len <= 0) return s;
  float low = m.isLeft ? m.startPos.x : m.startPos.x - len;
  float u0 = std::clamp(m.node().localPosition().x - low, 0.0f, len);
  s.moving = true;
  s.speed = m.cspeed;
  s.length = len;
  s.sign = 1;
  s.base = u0;
  s.phase = m.movingRight ? u0 / m.cspeed : (2 * len - u0) / m.cspeed;
  return s;
}

}  // namespace

void Autopilot::ReadCourse(const GameManagerScr& gm, float balloonY) {
  course_ = {};
  auto collect = [&](auto& self, const eng::Node& n, course::Sweep sweep) -> void {
    if (!n.activeSelf()) return;
    if (auto* m = n.getComponent<MovingBlockScr>()) sweep = SweepOf(*m);
    for (auto* c : n.getComponents<eng::Collider>()) course::AddCollider(course_, *c, gm.windSpeed, sweep);
    for (auto* k : n.children()) self(self, *k, sweep);
  };
  for (eng::Node* block : gm.blocksPool) {
    if (!block) continue;
    float y = block->position().y;
    if (y < balloonY - 8 || y > balloonY + lookAhead + 8) continue;
    collect(collect, *block, course::Sweep{});
  }
  for (eng::Node* drop : gm.rainDrops) {
    if (!drop) continue;
    float y = drop->position().y;
    if (y < balloonY - 2 || y > balloonY + lookAhead + 2) continue;
    collect(collect, *drop, course::Sweep{});
  }
}

float Autopilot::Steer(const GameManagerScr& gm) {
  if (!gm.balloonTransform || !gm.started || gm.lost) return kStill;
  eng::Vec3 bp = gm.balloonTransform->position();
  float inc = gm.increase;
  float speed = gm.speed, speed2 = gm.speed2, hw = gm.mapSize;
  float climb = speed * (inc - 1);
  float perTilt = speed2 * inc * 0.5f;  // sideways speed per unit of tilt
  if (!(climb > 0) || !(perTilt > 0)) return kStill;
  ReadCourse(gm, bp.y);

  // Keep a little sideways speed in reserve: the search then never relies on full tilt.
  float side = perTilt * 0.5f * 0.85f;
  course::BalloonShape shape = course::BalloonShape::Game(margin);
  int n = std::max(1, static_cast<int>(lookAhead / kStep));
  float dt = kStep / climb, reach = side * dt;
  course::Intervals shaft{{-hw, hw}};
  auto freeAt = [&](int k) {
    float y = bp.y + static_cast<float>(k) * kStep;
    return course::Complement(course::BlockedAt(course_, shape, y, static_cast<float>(k) * dt), -hw, hw);
  };

  // Positions from which the balloon can still survive to the top of the look-ahead.
  std::vector<course::Intervals> safe(static_cast<size_t>(n) + 1);
  safe[static_cast<size_t>(n)] = freeAt(n);
  for (int k = n - 1; k >= 0; --k)
    safe[static_cast<size_t>(k)] =
        course::Intersect(course::Intersect(freeAt(k), Dilate(safe[static_cast<size_t>(k) + 1], reach)), shaft);

  // Where it can be a little ahead while staying inside them.
  int aim = std::min(n, std::max(1, static_cast<int>(kAim / kStep)));
  course::Intervals here{{bp.x, bp.x}};
  for (int k = 1; k <= aim && !here.empty(); ++k)
    here = course::Intersect(Dilate(here, reach), safe[static_cast<size_t>(k)]);

  float target = bp.x;
  const course::Intervals& gaps = safe[static_cast<size_t>(aim)];
  if (!here.empty()) {
    float best = -1e30f;
    for (auto [lo, hi] : here) {
      for (auto [glo, ghi] : gaps) {
        if (ghi < lo || glo > hi) continue;
        float centre = (glo + ghi) / 2;
        float score = std::min(ghi - glo, 2.5f) - 0.1f * std::fabs(centre - bp.x);
        if (score > best) {
          best = score;
          target = std::clamp(centre, lo, hi);
        }
      }
    }
  } else {
    // No safe way: head for the widest opening just ahead and hope.
    course::Intervals open = freeAt(std::min(n, static_cast<int>(1.0f / kStep)));
    float width = -1;
    for (auto [lo, hi] : open)
      if (hi - lo > width) {
        width = hi - lo;
        target = (lo + hi) / 2;
      }
  }
  target_ = target;

  // Arrive at the aim by the time the balloon has climbed to it (the plan assumed so).
  float tilt = (target - bp.x) / (static_cast<float>(aim) * dt) / perTilt;
  // Lean against the wind the balloon is in now.
  if (gm.leftWind)
    tilt += gm.windSpeed / perTilt;
  else if (gm.rightWind)
    tilt -= gm.windSpeed / perTilt;
  tilt = std::clamp(tilt, -0.5f, 0.5f);
  if (gm.isControlsInverted) tilt = -tilt;
  if (std::fabs(tilt) < kStill) tilt = tilt < 0 ? -kStill : kStill;
  return tilt;
}

bool Autopilot::Touching(const GameManagerScr& gm) {
  if (!gm.balloonTransform) return false;
  const eng::Node& b = *gm.balloonTransform;
  eng::Vec3 bp = b.position();
  ReadCourse(gm, bp.y);
  course::BalloonShape exact;
  exact.coreHalfX = 0.125f * std::fabs(std::sin(b.rotation() * 3.14159265f / 180.0f));
  return course::Contains(course::BlockedAt(course_, exact, bp.y, 0), bp.x);
}
