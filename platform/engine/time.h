// Engine clocks. Scaled time drives frame updates, physics steps and scaled waits;
// unscaled ("real") time drives real-time waits.
#pragma once

namespace eng {

struct Time {
  static constexpr float kMaxDeltaTime = 1.0f / 3.0f;  // a stalled frame counts at most this much
  static constexpr float kFixedDeltaTime = 0.02f;       // one physics step

  double time = 0;          // scaled engine time since start, seconds
  double realtime = 0;      // real time since start, seconds
  float deltaTime = 0;      // scaled frame time (capped), seconds
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = kFixedDeltaTime;
  float timeScale = 1;      // 0 stops scaled time and physics steps
  unsigned long frameCount = 0;
  bool inFixedStep = false;  // true while physics-step callbacks run (deltaTime is then the step)
};

}  // namespace eng
