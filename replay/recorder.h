// RunRecorder: records every run of the live game. A run starts when the game says so
// (StartGame, a restart); at the next frame the recorder makes the run's start the same
// as any replay's (replay/run_state.h), then keeps each frame's time and input and the
// handler presses that act on the run, until the run ends, restarts or is cut off.
#pragma once

#include <functional>
#include <string>

#include "core/run_listener.h"
#include "platform/engine/frame_tap.h"
#include "replay/build_info.h"
#include "replay/format.h"

class GameManagerScr;

namespace replay {

class RunRecorder final : public eng::FrameTap, public RunListener {
 public:
  // Gets every finished recording (with its result filled in).
  using Sink = std::function<void(Recording&&)>;
  // Attaches to the manager and its scene (frame tap, run listener, handler calls); both
  // must outlive the recorder.
  RunRecorder(GameManagerScr& gm, BuildInfo build, Sink sink);
  ~RunRecorder() override;
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  void OnFrameInput(eng::Scene& scene, float realDt) override;
  void RunStarting() override;
  void RunEnding() override;
  void GameDataErased() override;

  // Ends the run under way without an end the recording could replay (the game quits).
  void CutOff();
  bool recording() const { return active_; }
  const Recording& current() const { return rec_; }
  // Seconds flown in the run under way (paused and dead time left out).
  float flightSeconds() const { return flight_; }
  // Called when a run's recording begins (its header filled in), and after each frame's
  // input was recorded (the ghost follows the run from here).
  std::function<void(const Header&)> onBegin;
  std::function<void()> onFrame;
  // Called when the game erased its data (the kept replays go with it).
  std::function<void()> onErased;

 private:
  void Begin();
  void Finish(bool endedInFrame);
  void OnHandler(const std::string& name);

  GameManagerScr& gm_;
  BuildInfo build_;
  Sink sink_;
  Recording rec_;
  bool active_ = false;
  bool pending_ = false;
  float flight_ = 0;
};

}  // namespace replay
