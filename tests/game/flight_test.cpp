// Flight control in the frame update and the physics step: climb, steering by tilt and
// by touch, inverted controls, wind, the shaft walls and the strict course trigger.
#include <gtest/gtest.h>

#include "tests/game/mini_scene.h"

namespace gametest {
namespace {

// Starts each test with pools made and a normal game running. Draws give their low end, so a test
// that extends the course more than once needs its own hook for the block ids.
class FlightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.MakePools();
    g.Running(true);
    g.point().setLocalPosition({0, 100, 0});  // far ahead: no course call
    g.gm->drawHook = [](int a, int) { return a; };
  }
  MiniGame g;
};

TEST_F(FlightTest, ClimbsCameraWallsAndBalloonTogether) {
  g.gm->increase = 3;
  g.Update(0.5f);
  // 0.5 s x 5 x (3 - 1) = 5 units.
  EXPECT_FLOAT_EQ(g.balloon().position().y, 5);
  EXPECT_FLOAT_EQ(g.gm->camTransform->position().y, 5);
  EXPECT_FLOAT_EQ(g.gm->wallsTransform->position().y, 5);
  // The line rides 6.68 above the balloon and the extra part 0.5 below it, and both offsets hold
  // while climbing.
  EXPECT_FLOAT_EQ(g.gm->balloonLineTransform->position().y, 5 + 6.68f);
  EXPECT_FLOAT_EQ(g.gm->balloonExtraTransform->position().y, 5 - 0.5f);

  // Only the camera stops: the balloon and the walls climb another 5 units, from 5 to 10.
  g.gm->canCamMove = false;
  g.Update(0.5f);
  EXPECT_FLOAT_EQ(g.gm->camTransform->position().y, 5);
  EXPECT_FLOAT_EQ(g.balloon().position().y, 10);
  EXPECT_FLOAT_EQ(g.gm->wallsTransform->position().y, 10);
}

TEST_F(FlightTest, NothingMovesUnlessRunning) {
  // The first pair is a game not yet started, the second one already lost. The tilt is set so that
  // steering, too, would show if it ran.
  for (auto [started, lost] : {std::pair{false, false}, std::pair{true, true}}) {
    g.gm->started = started;
    g.gm->lost = lost;
    g.gm->acceleration = {0.5f, 0};
    g.Update(0.5f);
    EXPECT_EQ(g.balloon().position(), eng::Vec3(0, 0, 0));
    EXPECT_EQ(g.gm->camTransform->position(), eng::Vec3(0, 0, 0));
  }
}

// With both flags set the left wind decides; adding the two would leave x at 0. The drift is 6
// units a second, so 0.1 s gives 0.6, and a positive angle goes with moving left.
TEST_F(FlightTest, BothWindsBlowLeftOnly) {
  g.gm->leftWind = true;
  g.gm->rightWind = true;
  g.Update(0.1f);
  EXPECT_FLOAT_EQ(g.balloon().position().x, -0.6f);
  EXPECT_FLOAT_EQ(g.balloon().rotation(), 5);
}

TEST_F(FlightTest, RightWindTiltsTheOtherWay) {
  g.gm->rightWind = true;
  g.Update(0.1f);
  EXPECT_FLOAT_EQ(g.balloon().position().x, 0.6f);
  EXPECT_FLOAT_EQ(g.balloon().rotation(), -5);
}

struct WallCase {
  float accel;
  bool inverted, leftWind;
  float expectedX;
};
class ShaftWallTest : public FlightTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(ShaftWallTest, PressedAgainstTheWallStaysExactlyThere) {
  g.gm->acceleration = {GetParam().accel, 0};
  g.gm->isControlsInverted = GetParam().inverted;
  g.gm->leftWind = GetParam().leftWind;
  // Two seconds of flight. Wind alone at 6 units a second would cover 12, far past the wall at
  // 3.01.
  for (int i = 0; i < 120; ++i) g.Update(1.0f / 60);
  // Compared exactly, without a tolerance, because x has to be held at the wall value itself and
  // not hover around it.
  EXPECT_EQ(g.balloon().position().x, GetParam().expectedX);
}

INSTANTIATE_TEST_SUITE_P(Walls, ShaftWallTest,
                         ::testing::Values(WallCase{0.5f, false, false, 3.01f}, WallCase{-0.5f, false, false, -3.01f},
                                           WallCase{0.5f, true, false, -3.01f}, WallCase{0, false, true, -3.01f}));

TEST_F(FlightTest, InvertedTiltReversesMotionAndAngle) {
  g.gm->increase = 2;
  g.gm->acceleration = {0.5f, 0};
  g.Update(0.1f);
  // 0.5 x 0.1 x 16 x (2 x 0.5) = 0.8 to the right, leaning -15 degrees.
  EXPECT_FLOAT_EQ(g.balloon().position().x, 0.8f);
  EXPECT_FLOAT_EQ(g.balloon().rotation(), -15);
  g.gm->isControlsInverted = true;
  g.Update(0.1f);
  // The same step of 0.8 is taken back the other way. The tolerance allows for float rounding in
  // the two moves.
  EXPECT_NEAR(g.balloon().position().x, 0, 1e-6);
  EXPECT_FLOAT_EQ(g.balloon().rotation(), 15);
}

// The course trigger: strictly above the placement point less 4 (8 in rain mode).
struct TriggerCase {
  bool normal;
  float gap;  // placement point height minus camera height
  bool calls;
};
class CourseTriggerTest : public FlightTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(CourseTriggerTest, ExtendsOnlyWhenStrictlyWithinReach) {
  g.Running(GetParam().normal);
  g.point().setLocalPosition({0, 20, 0});
  // With a gap of 4 the camera is at 16, which is not above 20 - 4, so nothing happens; with 3.99
  // it is at 16.01 and the course grows.
  g.gm->camTransform->setLocalPosition({0, 20 - GetParam().gap, -10});
  // A frame of zero length moves nothing by itself, so a changed point can only come from the
  // course trigger.
  g.Update(0);
  const bool moved = g.point().localPosition().y != 20;
  EXPECT_EQ(moved, GetParam().calls);
}

// The last case uses the gap that is still too wide in normal mode, and shows it is well within
// the longer reach of rain.
INSTANTIATE_TEST_SUITE_P(Gaps, CourseTriggerTest,
                         ::testing::Values(TriggerCase{true, 4, false}, TriggerCase{true, 3.99f, true},
                                           TriggerCase{false, 8, false}, TriggerCase{false, 7.99f, true},
                                           TriggerCase{false, 4, true}));

// The camera is 100 above the point, yet each frame adds one block of 12 instead of looping until
// the course has caught up.
TEST_F(FlightTest, OneCourseCallAFrameWhenFarBehind) {
  g.gm->camTransform->setLocalPosition({0, 100, -10});
  g.point().setLocalPosition({0, 0, 0});
  // Block ids have to differ from the recent ones, so this draw cycles through 1 to 35 where the
  // fixture would repeat its low end. The lambda is mutable because it keeps its own counter.
  g.gm->drawHook = [n = 0](int a, int b) mutable { return b == 36 ? 1 + (n++ % 35) : a; };
  g.Update(0);
  EXPECT_FLOAT_EQ(g.point().localPosition().y, 12);
  g.Update(0);
  EXPECT_FLOAT_EQ(g.point().localPosition().y, 24);
}

// At exactly 400 the phase stays 1, and at 400.01 it becomes 2. The change raises increase once,
// by 0.00006 x 300 = 0.018, from 2.69 to 2.708.
TEST_F(FlightTest, PhaseBoundaryIsStrict) {
  g.gm->increase = 2.69f;
  g.balloon().setLocalPosition({0, 400, 0});
  g.Update(0);
  EXPECT_EQ(g.gm->phase, 1);
  g.balloon().setLocalPosition({0, 400.01f, 0});
  g.Update(0);
  EXPECT_EQ(g.gm->phase, 2);
  EXPECT_FLOAT_EQ(g.gm->increase, 2.69f + 0.00006f * 300);
  // Far ahead gains one phase a frame.
  g.balloon().setLocalPosition({0, 2000, 0});
  g.Update(0);
  EXPECT_EQ(g.gm->phase, 3);
}

// This limit includes its own value, unlike the phase limit: 299.99 leaves level 3 in place, and
// 300 completes it and stores 4.
TEST_F(FlightTest, CampaignFinishesAtExactly300) {
  g.gm->campaignMode = true;
  g.gm->currentlvl = 3;
  g.fake.prefs.SetInt("clvl", 3);  // the stored level is the authority when the menu reopens
  g.balloon().setLocalPosition({0, 299.99f, 0});
  g.Update(0);
  EXPECT_EQ(g.gm->currentlvl, 3);
  g.balloon().setLocalPosition({0, 300, 0});
  g.Update(0);
  EXPECT_EQ(g.gm->currentlvl, 4);
  EXPECT_EQ(g.fake.prefs.GetInt("clvl"), 4);
}

// ---- tilt steering (physics step) ----
struct TiltCase {
  float accelerometer, axis, expected;
};
class TiltTest : public ::testing::TestWithParam<TiltCase> {};

// A reading of exactly zero counts as no accelerometer, and the axis times 0.25 is used instead.
// Any other reading wins and is held within -0.5 to 0.5.
TEST_P(TiltTest, ReadsTheAccelerometerOrFallsBackToTheAxis) {
  MiniGame g;
  // The 0.7 on the y axis must be dropped, which the check that acceleration.y is 0 confirms.
  g.scene->input().setAccelerometer({GetParam().accelerometer, 0.7f, 0});
  g.scene->input().setHorizontalExact(GetParam().axis);
  g.gm->FixedUpdate();
  EXPECT_FLOAT_EQ(g.gm->acceleration.x, GetParam().expected);
  EXPECT_EQ(g.gm->acceleration.y, 0);
}

// The last case has no dead zone to fall into: a reading of 1e-6 is kept although the axis is at
// full deflection.
INSTANTIATE_TEST_SUITE_P(Readings, TiltTest,
                         ::testing::Values(TiltCase{0, 1, 0.25f}, TiltCase{0, -0.5f, -0.125f},
                                           TiltCase{0.3f, 1, 0.3f}, TiltCase{0.9f, 0, 0.5f},
                                           TiltCase{-0.9f, 0, -0.5f}, TiltCase{1e-6f, 1, 1e-6f}));

TEST(TiltTest, TouchControlsLeaveTheTiltAlone) {
  MiniGame g;
  // Under touch control the frame update writes acceleration, so the physics step must not
  // overwrite it: 0.1 stays although the sensor reads 0.4.
  g.gm->isTouchControls = true;
  g.gm->acceleration = {0.1f, 0};
  g.scene->input().setAccelerometer({0.4f, 0, 0});
  g.gm->FixedUpdate();
  EXPECT_FLOAT_EQ(g.gm->acceleration.x, 0.1f);
}

// An offset of exactly 1 still counts as the middle and keeps the hint; 1.01 hides it.
TEST(TutorialHintTest, HidesOnceTheBalloonLeavesTheMiddle) {
  MiniGame g;
  g.gm->tutorialUI = g.scene->CreateNode("tutorialUI");
  g.balloon().setLocalPosition({-1, 0, 0});
  g.gm->FixedUpdate();
  EXPECT_TRUE(g.gm->tutorialUI->activeSelf());
  g.balloon().setLocalPosition({1.01f, 0, 0});
  g.gm->FixedUpdate();
  EXPECT_FALSE(g.gm->tutorialUI->activeSelf());
}

// ---- touch steering (frame update) ----
struct TouchCase {
  const char* name;
  bool held;
  float screenX, screenY;  // fractions of the screen, from the top left
  // touchAccel before the frame, the frame's length in seconds, and touchAccel after it.
  float before, dt, after;
};
class TouchTest : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchTest, MovesTouchAccel) {
  MiniGame g;
  const TouchCase& c = GetParam();
  g.gm->isTouchControls = true;
  g.gm->touchAccel = c.before;
  const float w = static_cast<float>(g.scene->screenWidth()), h = static_cast<float>(g.scene->screenHeight());
  if (c.held) g.scene->input().pointerPress({c.screenX * w, c.screenY * h});
  g.Update(c.dt);
  EXPECT_NEAR(g.gm->touchAccel, c.after, 1e-6) << c.name;
  // Full touch of 1 gives 0.25, the same strength as the full axis in the tilt fallback.
  EXPECT_FLOAT_EQ(g.gm->acceleration.x, g.gm->touchAccel * 0.25f) << c.name;
}

// touchAccel decays towards zero by 5 a second and a held touch adds 12 a second: 0.05 s takes off
// 0.25 and adds 0.6. Both apply in one frame, so holding right from -0.5 gives -0.5 + 0.25 + 0.6 =
// 0.35. Decay stops at 0 instead of changing sign, and the result is kept within -1 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchTest,
    ::testing::Values(TouchCase{"decays to the right", false, 0, 0, 0.5f, 0.05f, 0.25f},
                      TouchCase{"decays from the left", false, 0, 0, -0.5f, 0.05f, -0.25f},
                      TouchCase{"decay stops at zero", false, 0, 0, 0.1f, 0.1f, 0},
                      TouchCase{"left half, lower screen", true, 0.25f, 0.8f, 0, 0.05f, -0.6f},
                      TouchCase{"right half", true, 0.75f, 0.5f, 0, 0.05f, 0.6f},
                      TouchCase{"x exactly 0 steers right", true, 0.5f, 0.5f, 0, 0.05f, 0.6f},
                      TouchCase{"top 30 % ignored but decays", true, 0.25f, 0.2f, 0.5f, 0.05f, 0.25f},
                      TouchCase{"the 30 % line itself is ignored", true, 0.25f, 0.3f, 0, 0.05f, 0},
                      TouchCase{"against the other sign", true, 0.75f, 0.5f, -0.5f, 0.05f, -0.5f + 0.25f + 0.6f},
                      TouchCase{"ceiling of 1", true, 0.75f, 0.5f, 0.9f, 0.1f, 1},
                      TouchCase{"floor of -1", true, 0.25f, 0.5f, -0.9f, 0.1f, -1}));

TEST(TouchTest, InvertedTouchOnTheLeftMovesRight) {
  MiniGame g;
  g.Running(true);
  g.gm->drawHook = [](int a, int) { return a; };
  g.MakePools();
  g.point().setLocalPosition({0, 100, 0});
  g.gm->isTouchControls = true;
  g.gm->isControlsInverted = true;
  // Already at the floor, so holding left keeps it at -1. That makes acceleration -0.25, which the
  // inversion turns into a move to the right.
  g.gm->touchAccel = -1;  // held on the left for a while
  g.scene->input().pointerPress({10, 900});
  g.Update(0.01f);  // steering of this frame is applied in the next one
  g.Update(0.01f);
  EXPECT_GT(g.balloon().position().x, 0);
  // A negative angle goes with moving right, so the lean follows the real motion and not the side
  // being touched.
  EXPECT_LT(g.balloon().rotation(), 0);
}

}  // namespace
}  // namespace gametest
