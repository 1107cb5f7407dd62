// Watching a replay: the recording played in a world of its own at 0.5x to 4x speed or
// paused, with the watch panel (WatchCanvas) over the replayed game: a progress bar, the
// speed, the controls and a way out. The replayed game's own panel shows the score.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/handlers.h"
#include "replay/format.h"
#include "replay/player.h"
#include "replay/replay_world.h"

namespace eng {
class Node;
class Label;
class Image;
}  // namespace eng

namespace replay {

class Watch {
 public:
  // Builds the replay's world for `rec` (throws what BuildGameWorld throws) and shows the
  // watch panel. `language` as for ReplayWorld::Build.
  Watch(const std::string& assetsDir, Recording rec, const std::string& language);
  ~Watch();

  // Acts on this frame's real input, already fed into the replay world's input (window
  // events): the panel's buttons and the back key (leave).
  void HandleInput();
  // Plays as many recorded frames as `realDt` seconds at the chosen speed hold.
  void Advance(float realDt);
  // A control of the panel: "pause" (pause or go on), "0.5", "1", "2", "4", "leave".
  void Control(const eng::HandlerArg& arg);

  bool leaving() const { return leaving_; }
  bool paused() const { return paused_; }
  float speed() const { return speed_; }
  GameWorld& world() { return world_->world(); }
  Player& player() { return *player_; }

 private:
  void ShowState();

  Recording rec_;
  std::unique_ptr<ReplayWorld> world_;
  std::unique_ptr<Player> player_;
  float budget_ = 0;
  float speed_ = 1;
  bool paused_ = false;
  bool leaving_ = false;
  eng::Node* canvas_ = nullptr;
  eng::Image* fill_ = nullptr;
  eng::Label* speedLabel_ = nullptr;
  eng::Label* pauseLabel_ = nullptr;
};

}  // namespace replay
