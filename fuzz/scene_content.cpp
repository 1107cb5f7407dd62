// Fuzz target: the scene content loader with the game's own registry (its behaviours,
// field bindings, values and handler names) on any text as one content file. Every
// problem must come out as a LoadError; nothing else may escape or crash.
#include <memory>
#include <string>

#include "world/game_setup.h"
#include "fuzz/fuzz_target.h"
#include "platform/engine/loader.h"
#include "platform/engine/scene.h"
#include "tests/game/fakes.h"

namespace {

struct Registry {
  gametest::FakePlatform fake;
  eng::Scene home;  // holds the manager the bindings write into
  GameManagerScr* gm = nullptr;
  std::unique_ptr<eng::ContentRegistry> registry;
  Registry() {
    gm = home.CreateNode("GameManager")->addComponent<GameManagerScr>(fake.platform);
    registry = std::make_unique<eng::ContentRegistry>(MakeGameRegistry(*gm));
  }
};

}  // namespace

VAYLO_FUZZ_TARGET(scene_content) {
  static Registry* shared = new Registry();  // lives for the whole run
  eng::Scene scene;
  eng::ContentLoader loader(scene, *shared->registry);
  try {
    loader.LoadText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
  } catch (const eng::LoadError&) {
  }
  return 0;
}
