// Frame-time rules: what the game's pacer records passes, a run slowed down (every
// frame or on average), frames made one at a time and times that are not numbers fail.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "replay/frame_rules.h"

namespace {

// Feeds made-up runs to CheckFrameTimes, one per table row: the row's function fills in the frame
// times, and the message that comes back must be empty or contain the row's text. A separate test
// checks that RecordedSeconds adds the times up.
struct Case {
  const char* name;
  std::function<float(int)> dt;  // frame time of frame i
  int frames;
  const char* error;  // "" when the frames pass
};

class FrameTimes : public ::testing::TestWithParam<Case> {};

TEST_P(FrameTimes, PassOrSayWhy) {
  std::vector<replay::Frame> frames(GetParam().frames);
  for (int i = 0; i < GetParam().frames; ++i) frames[i].dt = GetParam().dt(i);
  const std::string err = replay::CheckFrameTimes(frames);
  // An empty expectation needs the exact comparison: find("") succeeds at position 0 of any
  // string, so the substring check would let any error message through.
  if (*GetParam().error == '\0') EXPECT_EQ(err, "");
  else EXPECT_NE(err.find(GetParam().error), std::string::npos) << "got: " << err;
}

// Length matters as well as speed: 30 frames of 1/100 s (0.3 s in all) pass, while 600 of 1/120 s
// fail on average. The jitter row averages (0.0105 + 0.0230) / 2 = 0.01675 s, just above 1/60.
INSTANTIATE_TEST_SUITE_P(
    Runs, FrameTimes,
    ::testing::Values(
        Case{"steady_60", [](int) { return 1.0f / 60; }, 3600, ""},
        Case{"display_jitter", [](int i) { return i % 2 ? 0.0105f : 0.0230f; }, 3600, ""},
        Case{"a_stall_of_two_seconds", [](int i) { return i == 100 ? 2.0f : 1.0f / 60; }, 600, ""},
        Case{"shorter_than_a_window", [](int) { return 1.0f / 100; }, 30, ""},
        Case{"half_speed", [](int) { return 1.0f / 120; }, 600, "on average"},
        Case{"nine_tenths_speed", [](int) { return 1.0f / 66.7f; }, 600, "on average"},
        Case{"one_frame_made_quicker", [](int i) { return i == 300 ? 0.002f : 1.0f / 60; }, 600, "frame 300 took"},
        Case{"frames_without_time", [](int i) { return i > 10 ? 0.0f : 1.0f / 60; }, 600, "frame 11 took"},
        Case{"not_a_number", [](int i) { return i == 5 ? std::nanf("") : 1.0f / 60; }, 600, "no real frame time"},
        Case{"infinite", [](int i) { return i == 5 ? std::numeric_limits<float>::infinity() : 1.0f / 60; }, 600,
             "no real frame time"},
        Case{"a_minute_and_more", [](int i) { return i == 5 ? 61.0f : 1.0f / 60; }, 600, "longer than"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameTimes, TheRecordedTimeIsTheSumOfTheFrames) {
  std::vector<replay::Frame> frames(120);
  for (auto& f : frames) f.dt = 0.025f;
  // 120 * 0.025 = 3.0 s; the tolerance is needed because 0.025f has no exact binary form.
  EXPECT_NEAR(replay::RecordedSeconds(frames), 3.0, 1e-5);
}

}  // namespace
