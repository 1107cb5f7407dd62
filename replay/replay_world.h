// A world of its own for playing a recording: the real game built from the content on a
// headless device of the recording's screen size, with a store in memory, no services,
// no sound and no network, so a replay never touches the player's data.
#pragma once

#include <memory>
#include <string>

#include "replay/build_info.h"
#include "replay/format.h"
#include "world/game_setup.h"

namespace eng {
class HeadlessDevice;
class PreferenceStore;
class AudioSystem;
class Random;
}  // namespace eng

namespace replay {

class ReplayWorld {
 public:
  ~ReplayWorld();
  // Builds and wakes the world (one frame run, so every behaviour has started). Throws
  // what BuildGameWorld throws. `language` is the stored language code of the game
  // that watches ("" when none: English).
  static std::unique_ptr<ReplayWorld> Build(const std::string& assetsDir, const Header& h,
                                            const std::string& language = "");
  GameWorld& world() { return *world_; }
  GameManagerScr& gm() { return *world_->gm; }

 private:
  ReplayWorld();
  std::unique_ptr<eng::HeadlessDevice> device_;
  std::unique_ptr<eng::PreferenceStore> prefs_;
  std::unique_ptr<eng::AudioSystem> audio_;
  std::unique_ptr<eng::Random> random_;
  eng::Platform platform_;
  std::unique_ptr<GameWorld> world_;
};

// Plays a recording in a fresh world to its end. Returns "" and the replay's result, or
// why it could not be played (another version or content, a world that cannot be built).
std::string Verify(const std::string& assetsDir, const Recording& rec, const BuildInfo& build, Result& out);

}  // namespace replay
