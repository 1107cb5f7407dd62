// The endless course: blocks and storm entrances in normal mode, rain in rain mode, and
// the revive pickup that both may place.
#include "core/game_manager.h"
#include "course/placement.h"
#include "platform/engine/scene.h"
#include "platform/physics.h"

namespace course {

// Builds the course by moving pooled objects to a rising placement point, the manager's own node,
// instead of creating new ones. AddBlock takes one branch a call: storm block, free stretch, storm
// entrance or ordinary block. AddRain lifts the point and scatters drops in rows above it. Both
// end with a draw for the revive pickup, whose height is taken from the point, so the point has to
// be raised first.
void RaisePoint(GameManagerScr& gm, float dy) {
  eng::Node& point = gm.node();
  const eng::Vec3 p = point.localPosition();
  point.setLocalPosition(eng::Vec3(0, p.y + dy, p.z));
}

bool Overlaps(GameManagerScr& gm, eng::Vec2 p, float radius) {
  eng::PhysicsWorld* world = gm.scene().physics();
  if (!world) return false;
  return world->OverlapCircle(p, radius);  // sees blocks and drops moved earlier in this frame
}

void PlaceStormEntrance(GameManagerScr& gm) {
  if (!gm.stormEntrance || !gm.balloonTransform) return;
  if (gm.stormEntrance->localPosition().y < gm.balloonTransform->localPosition().y - 8) {
    RaisePoint(gm, 16);
    const float x = gm.CourseUniform(2 - gm.mapSize, gm.mapSize - 2);
    const eng::Vec3 e = gm.stormEntrance->localPosition();
    gm.stormEntrance->setLocalPosition(eng::Vec3(x, gm.node().localPosition().y, e.z));
    gm.canStorm = true;
  }
}

void PlaceOrdinaryBlock(GameManagerScr& gm, int idEnd) {
  // No section twice within three. A daily run remembers its ordinary sections apart
  // from a storm's, so a storm taken or missed leaves the sections after it the same.
  const bool daily = gm.DailyRun();
  const int last = daily ? gm.dailyLast : gm.lastBlock;
  const int last2 = daily ? gm.dailyLast2 : gm.lastBlock2;
  // Content keeps at least three ids in range; a smaller range set by hand must not hang.
  int candidates = 0;
  for (int i = 1; i < idEnd; ++i)
    if (i != last && i != last2) ++candidates;
  if (candidates == 0) return;
  int id;
  do {
    id = gm.CourseDraw(1, idEnd);
  } while (id == last || id == last2);
  if (daily) {
    gm.dailyLast2 = gm.dailyLast;
    gm.dailyLast = id;
  }
  gm.lastBlock2 = gm.lastBlock;
  gm.lastBlock = id;
  RaisePoint(gm, 12);
  if (id >= 0 && static_cast<size_t>(id) < gm.blocksPool.size())
    if (eng::Node* block = gm.blocksPool[static_cast<size_t>(id)]) block->setLocalPosition(gm.node().localPosition());
}

void PlacePickup(GameManagerScr& gm) {
  const int dy = gm.PickupPick(-4, 4);
  const float x = gm.PickupUniform(-gm.mapSize, gm.mapSize);
  const eng::Vec2 p{x, gm.node().localPosition().y + static_cast<float>(dy)};
  if (Overlaps(gm, p, 0.5f)) return;
  gm.canTakeRev = true;
  if (gm.pickupRev) gm.pickupRev->setPosition(eng::Vec3(p, gm.pickupRev->position().z));
}

}  // namespace course

void GameManagerScr::AddBlock() {
  if (inStorm) {
    AddStormBlock();
  } else if (canStorm) {
    // A free stretch above the entrance.
    canStorm = false;
    course::RaisePoint(*this, 12);
  } else if (CourseDraw(1, 60) == 27 && node().position().y > 100) {
    course::PlaceStormEntrance(*this);
  } else {
    course::PlaceOrdinaryBlock(*this, maxObstacleId + 1);
  }
  BeginDailyPickupChance(node().localPosition().y);
  const bool chance = inStorm ? PickupDraw(1, 48) == 43
                              : node().localPosition().y > static_cast<float>(RunStartHeight() + 150) &&
                                    PickupDraw(1, 82) == 73;
  if (chance) course::PlacePickup(*this);
}

void GameManagerScr::AddRain() {
  course::RaisePoint(*this, 8);
  const float h = node().localPosition().y;
  for (int g = 0; g < 8; ++g) {
    for (int drop = 0; drop < 2; ++drop) {
      float x = Uniform(0.2f - mapSize, mapSize - 0.2f);
      if (Draw(1, 25) == 12) {
        x = 0.2f - mapSize;
      } else if (Draw(1, 25) == 7) {
        x = mapSize - 0.2f;
      }
      const float y = Uniform(h + g - 0.2f, h + g + 0.2f);
      // Drops set earlier in this call count as well, so the second drop of a row is left out when
      // it falls too near the first.
      if (course::Overlaps(*this, {x, y}, 3)) continue;  // skipped: the ring index stays
      if (static_cast<size_t>(currentRainDrop) < rainDrops.size())
        if (eng::Node* d = rainDrops[static_cast<size_t>(currentRainDrop)])
          d->setLocalPosition(eng::Vec3(x, y, d->localPosition().z));
      // Slots 0 to maxRainDrop are used in turn, so the drop that is moved next is the one placed
      // longest ago.
      currentRainDrop = currentRainDrop < maxRainDrop ? currentRainDrop + 1 : 0;
    }
  }
  const bool chance = inStorm ? Draw(1, 50) == 43
                              : node().localPosition().y > static_cast<float>(start2 + 200) && Draw(1, 90) == 73;
  if (chance) course::PlacePickup(*this);
}
