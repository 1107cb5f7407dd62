// Fuzz target: the cloud record reader on any text, merged into a fresh store by a game
// manager without a scene. It must never crash; whatever it takes, the running figures
// follow the store, the load is counted, and the record written back has 13 fields.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/game_manager.h"
#include "fuzz/fuzz_target.h"
#include "platform/engine/scene.h"
#include "tests/game/fakes.h"

namespace {

struct Game {
  gametest::FakePlatform fake;
  eng::Scene scene;
  GameManagerScr* gm = nullptr;
  Game() { gm = scene.CreateNode("GameManager")->addComponent<GameManagerScr>(fake.platform); }
  // A manager built once (building one costs far more than a read) made new again: an
  // empty store and nothing owned.
  GameManagerScr* Fresh() {
    fake.prefs.values.clear();
    gm->gotColorChanger = gm->gotCustomBG = gm->isCustomBG = false;
    gm->gotHelpLine = gm->helpLineEnabled = gm->gotBlackBG = gm->isBlackBG = false;
    gm->revives = gm->plays = gm->start = gm->start2 = 0;
    return gm;
  }
};

}  // namespace

VAYLO_FUZZ_TARGET(cloud_record) {
  static Game* game = new Game();
  GameManagerScr* gm = game->Fresh();
  gm->StringToGameData(std::string(reinterpret_cast<const char*>(data), size));
  const eng::PreferenceStore& p = game->fake.prefs;
  if (gm->plays != p.GetInt("plays") || gm->revives != p.GetInt("revv")) std::abort();
  if (p.GetInt("plays") < 1) std::abort();
  const std::string written = gm->GameDataToString();
  if (std::count(written.begin(), written.end(), '|') != 12) std::abort();
  return 0;
}
