// Fuzz target: the stored build-phase layout ("blocks", x and y of each block joined by
// "|") placed on the real section of the shipped content.
#include <memory>
#include <string>

#include "world/game_setup.h"
#include "fuzz/fuzz_target.h"
#include "tests/game/fakes.h"

#ifndef VAYLO_SOURCE_DIR
#error "VAYLO_SOURCE_DIR names the checkout whose assets the target loads"
#endif

namespace {

struct World {
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
  World() { world = BuildGameWorld(fake.platform, std::string(VAYLO_SOURCE_DIR) + "/assets", 540, 1170); }
};

}  // namespace

VAYLO_FUZZ_TARGET(build_layout) {
  static World* shared = new World();  // built once: only the layout changes
  shared->fake.prefs.SetString("blocks", std::string(reinterpret_cast<const char*>(data), size));
  shared->world->gm->LoadBlocks();
  return 0;
}
