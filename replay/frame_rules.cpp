// Frame-time rules of a recorded run (see frame_rules.h).
#include "replay/frame_rules.h"

#include <cmath>
#include <cstdio>

namespace replay {

namespace {

// `format` must take a size_t and then two doubles, in that order, since the compiler cannot check
// it here. Text beyond 159 characters is cut.
std::string Why(const char* format, size_t frame, double seconds, double bound) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, frame, seconds, bound);
  return buf;
}

}  // namespace

std::string CheckFrameTimes(const std::vector<Frame>& frames) {
  double window = 0;  // the sum of the last kAverageWindow frame times
  for (size_t i = 0; i < frames.size(); ++i) {
    const double dt = frames[i].dt;
    // This test has to come first: a NaN fails both comparisons below and would then spoil the
    // window's sum for all later frames.
    if (!std::isfinite(dt)) return Why("frame %zu has no real frame time (%g, limit %g)", i, dt, 0);
    // A little below the bound is timer rounding, not a quicker frame.
    if (dt < kMinFrameSeconds * 0.999)
      return Why("frame %zu took %.4f s, quicker than the game's frames (at least %.4f s)", i, dt, kMinFrameSeconds);
    if (dt > kMaxFrameSeconds) return Why("frame %zu took %.1f s, longer than %.0f s", i, dt, kMaxFrameSeconds);
    window += dt;
    // The frame that leaves the window is taken off again. With a window of 3, frame 3 removes
    // frame 0 and leaves frames 1 to 3.
    if (i >= static_cast<size_t>(kAverageWindow)) window -= frames[i - kAverageWindow].dt;
    // The average is tested once the window is full, so a shorter run meets just the limits on
    // single frames.
    if (i + 1 >= static_cast<size_t>(kAverageWindow) && window / kAverageWindow < kMinAverageFrameSeconds * 0.999)
      return Why("the frames up to frame %zu came %.4f s apart on average, quicker than the game's (at least %.4f s)", i,
                 window / kAverageWindow, kMinAverageFrameSeconds);
  }
  return "";
}

std::string CheckRunClocks(const Clocks& clocks) {
  if (clocks.timeScale == 1) return "";
  char buf[120];
  std::snprintf(buf, sizeof buf, "the run starts at time scale %g; the game flies at 1", clocks.timeScale);
  return buf;
}

double RecordedSeconds(const std::vector<Frame>& frames) {
  double sum = 0;
  // An empty run gives 0.
  for (const Frame& f : frames) sum += f.dt;
  return sum;
}

}  // namespace replay
