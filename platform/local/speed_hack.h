// Speed-hack detector: compares the engine's real-time clock with the system's
// monotonic clock and reports (once) when the engine's clock runs clearly fast.
#pragma once

namespace eng {

// The app calls Sample once a frame with the engine's real-time clock (seconds, the
// clock timed routines and the frame loop see) and an independent monotonic clock
// (seconds). Over every window of at least `window` seconds of monotonic time the two
// advances are compared; if the engine's advanced more than `ratio` times as fast, the
// detector reports through ReportTampering, once per detector.
//
// An engine clock that lags behind (stalled frames, a capped frame time, a paused
// process) is never a hack, and a clock that jumps backwards (a restarted engine clock)
// starts a new window.
//
// Not for the headless runner: with a fixed frame time the engine's clock runs as fast
// as the machine can step frames, which this detector would take for a speed hack. The
// app only creates it for a windowed run on the wall clock.
class SpeedHackDetector {
 public:
  explicit SpeedHackDetector(double window = 3.0, double ratio = 1.5) : window_(window), ratio_(ratio) {}

  void Sample(double engineRealtime, double monotonicNow);
  bool detected() const { return detected_; }
  // The rate of the last completed window (engine seconds per monotonic second), 0 before one.
  double lastRate() const { return lastRate_; }

 private:
  double window_;
  double ratio_;
  bool anchored_ = false;
  double engineStart_ = 0;
  double monoStart_ = 0;
  double lastEngine_ = 0;
  double lastMono_ = 0;
  double lastRate_ = 0;
  bool detected_ = false;
};

}  // namespace eng
