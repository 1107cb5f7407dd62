// The window loop's pacing without vsync: the rest of each refresh is slept, a late frame
// is followed at once, and a stall is not made up with a burst of frames.
#include "app/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

constexpr double kPeriod = 1.0 / 60;

TEST(FramePacer, SleepsTheRestOfEachRefreshAndNeverCatchesUp) {
  struct Step {
    double frameTook;  // seconds the frame itself took
    double wantSleep;
  };
  const Step steps[] = {
      {0.004, kPeriod},            // the first frame sets the beat
      {0.004, kPeriod - 0.004},    // a quick frame sleeps the rest of its refresh
      {0.010, kPeriod - 0.010},
      {0.100, 0},                  // a stall: the next frame starts at once
      {0.004, kPeriod - 0.004},    // and the beat restarts from there, no burst
      {kPeriod, 0},                // exactly a refresh long: no sleep
  };
  app::FramePacer pacer;
  double now = 10;
  for (size_t i = 0; i < std::size(steps); ++i) {
    now += steps[i].frameTook;
    double sleep = pacer.Wait(now, kPeriod);
    EXPECT_NEAR(sleep, steps[i].wantSleep, 1e-9) << "frame " << i;
    now += sleep;
  }
}

TEST(FramePacer, NoPeriodMeansNoWait) {
  app::FramePacer pacer;
  EXPECT_EQ(pacer.Wait(1.0, 0), 0);
  EXPECT_EQ(pacer.Wait(1.001, 0), 0);
}

}  // namespace
