// Paces the window's loop to one frame a display refresh when presenting does not wait
// for the display itself (the software renderer), so the game does not spin a core, and
// a run to at most replay::kRunFramesPerSecond frames a second.
#pragma once

#include <algorithm>

#include "replay/frame_rules.h"

namespace app {

// The menu at rest: shown with no run, no input for kRestAfterSeconds. It is then drawn
// at kRestFps, which its slow motions (the pulsing heart) survive, instead of spending a
// core on frames that hardly change.
constexpr double kRestAfterSeconds = 2.0;
constexpr double kRestFps = 15.0;
inline double RestingPeriod(double period, bool menuIdle, double secondsSinceInput) {
  return menuIdle && secondsSinceInput >= kRestAfterSeconds ? std::max(period, 1.0 / kRestFps) : period;
}

// A run (paused or not) is held to at most replay::kRunFramesPerSecond frames a second
// whatever the display does: every frame of it is recorded, and a recording of quicker
// frames reads as slowed down (replay::CheckFrameTimes). So the next frame of a run starts
// no sooner than a run's period after this one started: unlike the beat of FramePacer, a
// sleep that overran is not made up by a shorter frame after it. Returns the seconds
// still to sleep at `now` (0 when the period has passed). The menu keeps the display's pace.
inline double RunFrameWait(double frameStart, double now) {
  return std::max(0.0, frameStart + 1.0 / replay::kRunFramesPerSecond - now);
}

class FramePacer {
 public:
  // Called once a frame after it is shown, at time `now` (seconds); returns how long to
  // sleep before the next frame. A late frame starts the next at once, and a stall is not
  // made up by a burst of quick frames afterwards.
  double Wait(double now, double period) {
    if (period <= 0) return 0;
    if (!started_) {
      due_ = now;
      started_ = true;
    }
    due_ += period;
    if (due_ > now) return due_ - now;
    due_ = now;
    return 0;
  }

 private:
  bool started_ = false;
  double due_ = 0;
};

// The window loop's sleep after a frame that started at `frameStart`, at `now`: the
// display's pace (`period`, 0 where presenting waits for the display itself), and in a
// run no sooner than a run's period after the frame's start.
inline double LoopWait(FramePacer& pacer, double frameStart, double now, double period, bool runUnderWay) {
  const double wait = pacer.Wait(now, period);
  return runUnderWay ? std::max(wait, RunFrameWait(frameStart, now)) : wait;
}

}  // namespace app
