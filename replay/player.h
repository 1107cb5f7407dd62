// Player: flies a recording again in a world of its own. The run is started the way the
// game started it, the recorded frame times, input and presses are put in place frame
// by frame, and the score and digest are taken where the run ended.
#pragma once

#include <cstddef>

#include "core/run_listener.h"
#include "platform/engine/frame_tap.h"
#include "replay/format.h"

class GameManagerScr;

namespace replay {

class Player final : public eng::FrameTap, public RunListener {
 public:
  // Attaches to the manager and its scene, which must outlive the player. The world
  // should be fresh (built for the recording's screen size, nothing flown yet).
  Player(GameManagerScr& gm, const Recording& rec);
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Plays the next recorded frame. False once the recording is over (the result is then
  // known).
  bool Step();
  // Plays to the end; returns the result.
  const Result& PlayToEnd();
  bool finished() const { return done_; }
  size_t frame() const { return next_; }
  size_t frameCount() const { return rec_.frames.size(); }
  // The result of the replay (valid once finished) and whether it is the recording's own.
  const Result& result() const { return result_; }
  bool matches() const { return done_ && result_.score == rec_.result.score && result_.digest == rec_.result.digest; }
  float flightSeconds() const { return flight_; }
  const Recording& recording() const { return rec_; }

  void OnFrameInput(eng::Scene& scene, float realDt) override;
  void RunStarting() override;
  void RunEnding() override;
  void GameDataErased() override {}

 private:
  void RunPresses(size_t frame, bool beforeFrame);
  void Capture();

  GameManagerScr& gm_;
  const Recording& rec_;
  size_t next_ = 0;
  size_t press_ = 0;
  bool begun_ = false;
  bool starting_ = false;
  bool ended_ = false;
  bool done_ = false;
  float flight_ = 0;
  Result result_;
};

}  // namespace replay
