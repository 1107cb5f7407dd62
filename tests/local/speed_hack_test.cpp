// The speed-hack detector over simulated frames: which clock rates are reported.
#include "platform/local/speed_hack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tamper.h"

namespace {

struct Flight {
  const char* name;
  double rate;        // engine seconds per real second
  double seconds;     // real seconds flown
  double stallAt;     // real time of one long frame (< 0: none)
  bool reported;
};

// 60 frames a second of real time; the engine's clock advances `rate` times as fast,
// except during a stall, when a 5 s frame advances the engine by the capped 1/3 s.
int Fly(const Flight& f, eng::SpeedHackDetector& detector) {
  int reports = 0;
  eng::SetTamperHandler([&](const std::string&) { ++reports; });
  double mono = 100.0, engine = 0.0;
  bool stalled = false;
  while (mono - 100.0 < f.seconds) {
    if (!stalled && f.stallAt >= 0 && mono - 100.0 >= f.stallAt) {
      stalled = true;
      mono += 5.0;
      engine += 1.0 / 3.0;
    } else {
      mono += 1.0 / 60.0;
      engine += f.rate / 60.0;
    }
    detector.Sample(engine, mono);
  }
  return reports;
}

class SpeedHackTest : public ::testing::TestWithParam<Flight> {
 protected:
  void SetUp() override { eng::ResetTamperState(); }
  void TearDown() override { eng::ResetTamperState(); }
};

TEST_P(SpeedHackTest, ReportsOnlyAClearlyFasterEngineClockOnce) {
  eng::SpeedHackDetector detector;
  const int reports = Fly(GetParam(), detector);
  EXPECT_EQ(reports, GetParam().reported ? 1 : 0);
  EXPECT_EQ(detector.detected(), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Rates, SpeedHackTest,
                         ::testing::Values(Flight{"RealTime", 1.0, 30, -1, false},
                                           Flight{"SlightDrift", 1.05, 30, -1, false},
                                           Flight{"JustBelowTheLimit", 1.4, 30, -1, false},
                                           Flight{"JustAboveTheLimit", 1.6, 30, -1, true},
                                           Flight{"DoubleSpeedForAMinute", 2.0, 60, -1, true},
                                           Flight{"DoubleSpeedShorterThanAWindow", 2.0, 2.5, -1, false},
                                           Flight{"SlowEngine", 0.5, 30, -1, false},
                                           Flight{"StalledFrame", 1.0, 30, 10, false},
                                           Flight{"StallThenHack", 3.0, 30, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedHackClockTest, AnEngineClockThatRestartsIsNotAHack) {
  eng::ResetTamperState();
  eng::SpeedHackDetector detector;
  // The engine's clock starts again from 0 (a new engine) while real time goes on, and
  // before that it had been ahead of real time by a start-up offset.
  double mono = 0;
  for (int i = 0; i < 300; ++i, mono += 1.0 / 60) detector.Sample(1000.0 + mono, mono);
  for (int i = 0; i < 600; ++i, mono += 1.0 / 60) detector.Sample(mono - 5.0, mono);
  EXPECT_FALSE(detector.detected());
  EXPECT_NEAR(detector.lastRate(), 1.0, 0.05);
  EXPECT_FALSE(eng::TamperingReported());
  eng::ResetTamperState();
}

}  // namespace
