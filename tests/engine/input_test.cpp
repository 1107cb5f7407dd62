// Input: per-frame edges of the back key and the pointer, and the eased "Horizontal" axis.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/engine/input.h"

namespace {

// Checks how eng::Input turns raw calls into per-frame state. Each test first makes calls such as
// setHorizontalTarget or pointerPress, then runs BeginFrame with a frame time, and only after that
// reads the axis, the edges or the position. The axis tests compare the eased value with worked
// numbers, once per table case and over runs of 60 Hz frames. The edge tests step one frame at a
// time to show when down, held and up come and go. Each test builds its own Input, so no state
// carries over.
struct AxisCase {
  const char* what;
  float from, target, dt;
  float expected;
};
std::ostream& operator<<(std::ostream& os, const AxisCase& c) { return os << c.what; }


class HorizontalAxis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(HorizontalAxis, EasesTowardsTheTarget) {
  const AxisCase c = GetParam();
  eng::Input input;
  // Sets the start value without easing, so the single BeginFrame below is the only step measured:
  // from 0.8 towards 0.5 in 0.05 s moves 3 * 0.05 = 0.15, to 0.65.
  input.setHorizontalExact(c.from);
  input.setHorizontalTarget(c.target);
  input.BeginFrame(c.dt);
  EXPECT_NEAR(input.horizontal(), c.expected, 1e-5) << c.what;
}

// On a reversal the old value is dropped before the step: 0.5 with target -1 gives 0 - 0.3 = -0.3,
// not 0.5 - 0.3 = 0.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, HorizontalAxis,
    ::testing::Values(AxisCase{"rises at 3 per second", 0, 1, 0.1f, 0.3f},
                      AxisCase{"reaches the target without overshoot", 0.9f, 1, 0.1f, 1},
                      AxisCase{"stops at a partial target", 0, 0.5f, 1, 0.5f},
                      AxisCase{"falls to a smaller target", 0.8f, 0.5f, 0.05f, 0.65f},
                      AxisCase{"falls back to 0 at 3 per second", 0.5f, 0, 0.1f, 0.2f},
                      AxisCase{"stops at 0", 0.1f, 0, 0.1f, 0},
                      AxisCase{"negative side falls back to 0", -0.5f, 0, 0.1f, -0.2f},
                      AxisCase{"reversing snaps to 0 first (right to left)", 0.5f, -1, 0.1f, -0.3f},
                      AxisCase{"reversing snaps to 0 first (left to right)", -0.8f, 1, 0.05f, 0.15f},
                      AxisCase{"target beyond 1 is clamped", 0, 5, 1, 1},
                      AxisCase{"no time, no change", 0.4f, 1, 0, 0.4f}));

TEST(HorizontalAxis, HalfwayInASixthOfASecondThenHeldAtTheEnd) {
  eng::Input input;
  input.setHorizontalTarget(-1);
  for (int i = 0; i < 10; ++i) input.BeginFrame(1.0f / 60);
  EXPECT_NEAR(input.horizontal(), -0.5f, 1e-4);
  // Fifteen more frames could travel 0.75 with only 0.5 left, so the axis must stop on the target
  // itself, which is why the check is exact.
  for (int i = 0; i < 15; ++i) input.BeginFrame(1.0f / 60);
  EXPECT_EQ(input.horizontal(), -1.0f);
  input.setHorizontalTarget(0);
  for (int i = 0; i < 25; ++i) input.BeginFrame(1.0f / 60);
  EXPECT_EQ(input.horizontal(), 0.0f);
}

TEST(InputEdges, DownAndUpLastOneFrameHeldFollowsThePointer) {
  eng::Input input;
  input.pointerPress({10, 20});
  input.pressBack();
  input.BeginFrame(0.01f);
  EXPECT_TRUE(input.pointerDown());
  EXPECT_TRUE(input.pointerHeld());
  EXPECT_FALSE(input.pointerUp());
  EXPECT_TRUE(input.backDown());
  EXPECT_EQ(input.pointerPosition(), (eng::Vec2{10, 20}));

  input.pointerMove({30, 40});
  input.BeginFrame(0.01f);
  EXPECT_FALSE(input.pointerDown());
  EXPECT_TRUE(input.pointerHeld());
  EXPECT_FALSE(input.backDown());
  EXPECT_EQ(input.pointerPosition(), (eng::Vec2{30, 40}));

  input.pointerRelease();
  input.BeginFrame(0.01f);
  EXPECT_TRUE(input.pointerUp());
  EXPECT_FALSE(input.pointerHeld());
  input.BeginFrame(0.01f);
  EXPECT_FALSE(input.pointerUp());
}

TEST(InputEdges, TapWithinOneFrameGivesBothEdges) {
  eng::Input input;
  // Both events come before the same BeginFrame. Comparing the held state from one frame to the
  // next would miss this tap, so each edge has to be remembered on its own.
  input.pointerPress({1, 1});
  input.pointerRelease();
  input.BeginFrame(0.01f);
  EXPECT_TRUE(input.pointerDown());
  EXPECT_TRUE(input.pointerUp());
  EXPECT_FALSE(input.pointerHeld());
}

}  // namespace
