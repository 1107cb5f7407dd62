// SpeedHackDetector: windows of monotonic time, each compared with the engine's advance.
#include "platform/local/speed_hack.h"

#include <cstdio>
#include <string>

#include "platform/tamper.h"

namespace eng {

void SpeedHackDetector::Sample(double engineRealtime, double monotonicNow) {
  if (detected_) return;
  if (!anchored_ || engineRealtime < lastEngine_ || monotonicNow < lastMono_) {
    // First sample, or a clock went backwards: measure afresh from here.
    anchored_ = true;
    engineStart_ = engineRealtime;
    monoStart_ = monotonicNow;
  }
  lastEngine_ = engineRealtime;
  lastMono_ = monotonicNow;
  const double mono = monotonicNow - monoStart_;
  if (mono < window_) return;
  const double engine = engineRealtime - engineStart_;
  lastRate_ = engine / mono;
  engineStart_ = engineRealtime;
  monoStart_ = monotonicNow;
  if (lastRate_ > ratio_) {
    detected_ = true;
    char text[128];
    std::snprintf(text, sizeof text, "speed hack: the game clock ran %.2f times as fast as real time over %.1f s",
                  lastRate_, mono);
    ReportTampering(text);
  }
}

}  // namespace eng
