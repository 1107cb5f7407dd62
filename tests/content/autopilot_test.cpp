// The autopilot on the real game: it steers towards the opening of a section just
// above the balloon, mirrors its tilt for inverted controls, and flies normal mode.
#include <gtest/gtest.h>

#include "course/autopilot.h"
#include "tests/game/test_game.h"

namespace {

class AutopilotTest : public gametest::TestGame {
 protected:
  void PrepareStore() override {
    fake.prefs.SetBool("policy", true);
    fake.prefs.SetInt("tutorial", 1);
  }
  void StartNormalMode() {
    Call("PlayNormalGame");  // campaign is selected at first launch: select, then start
    Call("PlayNormalGame");
    ASSERT_TRUE(gm->started);
    ASSERT_TRUE(gm->normalGameMode);
  }
  Autopilot bot;
};

// Section 3: a bar from the left wall to x = -0.6 at -1.5, one from x = 0.6 to the right
// wall at +2.5. With the first bar just above the balloon, the way is to the right.
TEST_F(AutopilotTest, SteersTowardsTheOpeningAhead) {
  StartNormalMode();
  eng::Vec3 b = gm->balloonTransform->position();
  for (float x : {-2.0f, -1.0f}) {
    gm->balloonTransform->setPosition({x, b.y, 0});
    gm->blocksPool[3]->setPosition({0, b.y + 2.6f, 0});
    float tilt = bot.Steer(*gm);
    EXPECT_GT(tilt, 0.0f) << "balloon at " << x;
    EXPECT_LE(tilt, 0.5f);
    EXPECT_GT(bot.lastTarget(), -0.6f + 0.4f) << "balloon at " << x;
    gm->isControlsInverted = true;
    EXPECT_FLOAT_EQ(bot.Steer(*gm), -tilt) << "inverted controls";
    gm->isControlsInverted = false;
  }
}

TEST_F(AutopilotTest, OutsideARunItLeavesTheKeyboardAlone) {
  float tilt = bot.Steer(*gm);  // in the menu
  EXPECT_NE(tilt, 0.0f) << "0 would hand steering to the keyboard axis";
  EXPECT_LT(std::abs(tilt), 0.001f);
}

// Half a minute of normal mode (about 250 units, some 20 sections) without touching an
// obstacle; the same run without steering does touch one (so the course is in the way).
TEST_F(AutopilotTest, FliesNormalModeWithoutTouchingAnObstacle) {
  StartNormalMode();
  int touching = 0;
  for (int i = 0; i < 30 * 60 && !gm->lost; ++i) {
    scene().input().setAccelerometer({bot.Steer(*gm), 0, 0});
    Frame();
    if (bot.Touching(*gm)) ++touching;
  }
  EXPECT_EQ(touching, 0) << "last at height " << gm->balloonTransform->position().y;
  EXPECT_GT(gm->balloonTransform->position().y, 200.0f);
}

TEST_F(AutopilotTest, WithoutSteeringTheSameRunHitsSomething) {
  StartNormalMode();
  bool touched = false;
  for (int i = 0; i < 30 * 60 && !touched; ++i) {
    scene().input().setAccelerometer({1e-4f, 0, 0});
    Frame();
    touched = bot.Touching(*gm);
  }
  EXPECT_TRUE(touched);
}

}  // namespace
