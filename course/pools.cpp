// The course's object pools: every pooled block, rain drop and the revive pickup made
// once from its template, then parked out of sight until the course places it.
#include <algorithm>
#include <string>

#include "core/game_manager.h"
#include "course/moving_block.h"
#include "platform/engine/scene.h"

namespace {

const eng::Vec3 kParked{0, -100, 0};

// Instantiates the template into an empty slot, or parks what the slot holds.
// Returns true when the slot was filled just now.
bool FillOrPark(eng::Scene& scene, eng::Node*& slot, const std::string& templateName) {
  if (!slot) {
    slot = scene.Instantiate(templateName, kParked, 0);
    return slot != nullptr;
  }
  slot->setPosition(kParked);
  return false;
}

}  // namespace

void GameManagerScr::PreLoad() {
  eng::Scene& sc = scene();
  // Ordinary blocks, then storm blocks.
  auto fillBlock = [&](int id) {
    if (id < 0 || static_cast<size_t>(id) >= blocksPool.size()) return;
    eng::Node*& slot = blocksPool[static_cast<size_t>(id)];
    if (!FillOrPark(sc, slot, std::to_string(id))) return;
    if (id > maxObstacleId) return;
    if (std::find(movingObstaclesIds.begin(), movingObstaclesIds.end(), id) == movingObstaclesIds.end()) return;
    for (eng::Node* child : slot->children())
      if (auto* mb = child->getComponent<MovingBlockScr>()) mBlocks.push_back(mb);
  };
  for (int id = 1; id <= maxObstacleId; ++id) fillBlock(id);
  for (int id = 100; id <= maxObstacleStormId; ++id) fillBlock(id);
  // Rain drops and the revive pickup.
  for (int i = 0; i <= maxRainDrop && static_cast<size_t>(i) < rainDrops.size(); ++i)
    FillOrPark(sc, rainDrops[static_cast<size_t>(i)], "raindrop");
  FillOrPark(sc, pickupRev, "PR");
  // The storm entrance and exit wait out of sight.
  if (stormEntrance) stormEntrance->setLocalPosition(kParked);
  if (stormExit) stormExit->setLocalPosition(kParked);
  // No storm is due or under way.
  canStorm = false;
  inStorm = false;
}
