// Storms in the real game, from the entrance to the exit: the pull, the exit 300 up,
// the empty stretch below it, the frozen camera between the exit zones, the sky; pauses,
// crashes and restarts in the middle of a storm; and the storm block draw.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/mini_scene.h"
#include "tests/run/run_game.h"

namespace gametest {
namespace {

const eng::Color kGrey{0.3f, 0.3f, 0.3f, 1};

class StormTest : public RunGame {
 protected:
  void SetUp() override {
    RunGame::SetUp();
    HarmlessCourse();
  }

  // A normal run whose course places no storm entrance of its own.
  void StartStormlessRun() {
    StartRun("normal");
    gm->drawHook = [this](int a, int b) { return b == 60 ? 1 : gm->r.Range(a, b); };
    Frames(30);
  }

  // Puts the entrance on the balloon, entranceX to its right, and flies into it.
  void FlyIntoEntrance(float entranceX = 1) {
    const eng::Vec3 b = gm->balloonTransform->position();
    gm->stormEntrance->setLocalPosition({b.x + entranceX, b.y + 0.3f, 0});
    for (int i = 0; i < 5 && !gm->inStorm; ++i) Frame();
    ASSERT_TRUE(gm->inStorm) << "the balloon never entered the storm";
  }

  // Flies (climbs by teleport to just below the exit first) until the storm has ended.
  void FlyThroughExit() {
    const float below = gm->stormExit->position().y - 2 - 1.5f - gm->balloonTransform->position().y;
    if (below > 0) Climb(below);
    for (int i = 0; i < 300 && gm->inStorm; ++i) Frame();
    ASSERT_FALSE(gm->inStorm) << "the storm never ended";
  }

  float BalloonX() { return gm->balloonTransform->position().x; }
  bool ExitParked() { return gm->stormExit->localPosition().y < -99; }
};

TEST_F(StormTest, FromTheEntranceToTheExit) {
  StartStormlessRun();
  const float x0 = BalloonX();
  FlyIntoEntrance(1);
  const eng::Vec2 entrance = gm->stormStartPos;
  EXPECT_FALSE(gm->canStorm);
  EXPECT_TRUE(Shown(gm->stormVisual3));
  EXPECT_FALSE(Shown(gm->stormVisual4));

  // The pull: ten real-time steps, each a tenth of the way to the entrance's centre; the
  // first runs as the balloon enters.
  for (int step = 1; step <= 10; ++step) {
    const float expected = entrance.x + (x0 - entrance.x) * std::pow(0.9f, static_cast<float>(step));
    EXPECT_NEAR(BalloonX(), expected, 1e-4f) << "step " << step;
    EXPECT_TRUE(ExitParked()) << "step " << step;
    Frame();
  }
  EXPECT_NEAR(gm->stormEntrance->localPosition().y, entrance.y + 0.1f, 1e-4f);
  EXPECT_FLOAT_EQ(gm->stormEntrance->localPosition().x, entrance.x);
  // The exit stands 300 above where the entrance stood, tinted for the sky after it.
  EXPECT_FLOAT_EQ(gm->stormExit->localPosition().y, entrance.y + 300);
  EXPECT_FLOAT_EQ(gm->stormExit->localPosition().x, 0);
  EXPECT_EQ(gm->stormExitImg->color, gm->PhaseColor());
  Frames(3);
  EXPECT_EQ(gm->cam->backgroundColor, kGrey);

  // The climb through the storm: storm blocks only while the point is below 280.
  float highestBlock = -1000;
  bool frozen = false;
  for (int i = 0; i < 4000 && !frozen; ++i) {
    Frame();
    for (int id = 100; id <= 105; ++id) highestBlock = std::max(highestBlock, gm->blocksPool[id]->position().y);
    frozen = !gm->canCamMove;
  }
  ASSERT_TRUE(frozen) << "the camera never stopped at the exit";
  EXPECT_GT(highestBlock, entrance.y + 200);
  EXPECT_LT(highestBlock - 12, entrance.y + 280);
  EXPECT_GE(gm->node().localPosition().y, entrance.y + 280);

  // Between the zones the camera stands still while the balloon climbs on.
  const float camFrozen = CamY();
  const float offset = gm->camPosAdd.y;
  EXPECT_GT(offset, 0);
  const std::string score = Text(gm->scoreText);
  int framesFrozen = 0;
  while (gm->inStorm && framesFrozen < 300) {
    Frame();
    ++framesFrozen;
    if (gm->inStorm) {
      EXPECT_FLOAT_EQ(CamY(), camFrozen);
      EXPECT_EQ(Text(gm->scoreText), score);
    }
  }
  ASSERT_FALSE(gm->inStorm);
  EXPECT_GT(framesFrozen, 20);
  // At the exit the camera jumps back to its distance above the balloon.
  EXPECT_NEAR(CamY() - gm->balloonTransform->position().y, offset, 1e-3f);
  EXPECT_GT(CamY(), camFrozen + 3);
  EXPECT_FLOAT_EQ(gm->camTransform->position().z, -10);
  EXPECT_TRUE(gm->canCamMove);
  EXPECT_FALSE(Shown(gm->stormVisual3));
  EXPECT_TRUE(Shown(gm->stormVisual4));
  EXPECT_FLOAT_EQ(gm->stormEntrance->localPosition().y, -100);
  EXPECT_FLOAT_EQ(gm->stormExit->localPosition().y, entrance.y + 300);
  Frames(12);
  EXPECT_EQ(gm->cam->backgroundColor, gm->PhaseColor());
  const float after = CamY();
  Frames(10);
  EXPECT_GT(CamY(), after);
}

class StormSkyTest : public StormTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StormSkyTest, GreysAndFadesBackToTheChosenSky) {
  const std::string sky = GetParam();
  gm->isBlackBG = sky == "black";
  gm->isCustomBG = sky == "custom";
  gm->customColor = {0.6f, 0.2f, 0.5f, 1};
  StartStormlessRun();
  const eng::Color chosen = sky == "black" ? gm->blackColor : sky == "custom" ? gm->customColor : gm->bgColors[1];
  ASSERT_EQ(gm->cam->backgroundColor, chosen);
  FlyIntoEntrance();
  Frames(15);
  EXPECT_EQ(gm->cam->backgroundColor, kGrey);
  EXPECT_EQ(gm->stormExitImg->color, chosen);
  FlyThroughExit();
  Frames(15);
  EXPECT_EQ(gm->cam->backgroundColor, chosen);
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, StormSkyTest, ::testing::Values("phase", "black", "custom"));

TEST_F(StormTest, APauseDuringThePullHoldsIt) {
  StartStormlessRun();
  const float x0 = BalloonX();
  FlyIntoEntrance(1);
  const float ex = gm->stormStartPos.x;
  Frames(2);  // three steps so far
  ASSERT_TRUE(Call("PauseLevel"));
  const float held = BalloonX();
  Frames(40);
  EXPECT_FLOAT_EQ(BalloonX(), held);
  EXPECT_TRUE(ExitParked());
  ASSERT_TRUE(Call("PauseLevel"));
  Frames(12);
  EXPECT_FALSE(ExitParked());
  EXPECT_NEAR(BalloonX(), ex + (x0 - ex) * std::pow(0.9f, 10.0f), 1e-4f);
}

TEST_F(StormTest, TheTimeScaleDoesNotStretchThePull) {
  StartStormlessRun();
  FlyIntoEntrance(1);
  scene().time().timeScale = 0;
  Frames(11);
  EXPECT_FALSE(ExitParked());
}

TEST_F(StormTest, ACrashDuringThePullStillPlacesTheExitAndARevivedRunFliesOn) {
  StartStormlessRun();
  FlyIntoEntrance(1);
  const float pulled = BalloonX();
  gm->revives = 1;
  gm->GameOver(true);
  Frame();
  // The rest of the pull ran through at once, without moving the balloon.
  EXPECT_FLOAT_EQ(gm->stormExit->localPosition().y, gm->stormStartPos.y + 300);
  EXPECT_FLOAT_EQ(BalloonX(), pulled);
  gm->Revive();
  EXPECT_TRUE(gm->inStorm);
  EXPECT_TRUE(Shown(gm->stormVisual3));
  Frames(150);  // through the revive's see-through spell
  FlyThroughExit();
  EXPECT_TRUE(gm->canCamMove);
  EXPECT_TRUE(Shown(gm->stormVisual4));
}

TEST_F(StormTest, ARevivedBalloonStillEndsTheStormWhileSeeThrough) {
  StartStormlessRun();
  FlyIntoEntrance(1);
  Frames(12);  // the pull is over and the exit stands 300 up
  gm->revives = 1;
  gm->GameOver(true);
  ASSERT_TRUE(Call("Revive"));
  // Straight through both exit zones, well within the two see-through seconds.
  FlyThroughExit();
  EXPECT_TRUE(gm->canCamMove);
  EXPECT_TRUE(Shown(gm->stormVisual4));
  for (eng::Collider* c : gm->balloonTransform->getComponents<eng::Collider>()) {
    if (!c->isTrigger) {
      EXPECT_FALSE(c->enabled()) << "the check ran after the see-through time";
    }
  }
}

TEST_F(StormTest, ARestartStopsTheStormSkyFades) {
  StartStormlessRun();
  for (const char* when : {"greying", "clearing"}) {
    SCOPED_TRACE(when);
    FlyIntoEntrance();
    if (std::string(when) == "clearing") {
      Frames(15);
      FlyThroughExit();  // the fade back to the phase colour has just begun
    }
    Frame();
    ASSERT_TRUE(Call("ClickRestartLevel"));
    // A dark sky of the restarted run that no fade may touch.
    gm->cam->backgroundColor = eng::Color{0, 0, 0.2f, 1};
    Frames(30);
    EXPECT_FLOAT_EQ(gm->cam->backgroundColor.r, 0);
    EXPECT_FLOAT_EQ(gm->cam->backgroundColor.b, 0.2f);
  }
}

class StormRestartTest : public StormTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StormRestartTest, ARunEndedBetweenTheExitZonesDoesNotFreezeTheNext) {
  StartStormlessRun();
  FlyIntoEntrance();
  Frames(12);
  // Into the first exit zone, then a crash before the second.
  Climb(gm->stormExit->position().y - 2 - 1.0f - gm->balloonTransform->position().y);
  for (int i = 0; i < 60 && gm->canCamMove; ++i) Frame();
  ASSERT_FALSE(gm->canCamMove);
  ASSERT_TRUE(gm->inStorm);
  gm->GameOver(true);

  const std::string how = GetParam();
  if (how == "restart") {
    ASSERT_TRUE(Call("ClickRestartLevel"));
  } else {
    ASSERT_TRUE(Call("LeaveLevel"));
    ASSERT_TRUE(Call("PlayNormalGame"));
  }
  ASSERT_TRUE(gm->started);
  ASSERT_FALSE(gm->lost);
  EXPECT_FALSE(gm->inStorm);
  EXPECT_FALSE(gm->canStorm);
  EXPECT_TRUE(gm->canCamMove);
  EXPECT_FALSE(Shown(gm->stormVisual3));
  EXPECT_FALSE(Shown(gm->stormVisual4));
  EXPECT_FLOAT_EQ(gm->stormEntrance->localPosition().y, -100);
  EXPECT_TRUE(ExitParked());
  const float camStart = CamY();
  Frames(30);
  EXPECT_GT(CamY(), camStart + 3);
}

INSTANTIATE_TEST_SUITE_P(Ways, StormRestartTest, ::testing::Values("restart", "leave"));

TEST_F(StormTest, ARestartDuringThePullEndsItWithoutAnExit) {
  StartStormlessRun();
  FlyIntoEntrance();
  Frames(2);
  ASSERT_TRUE(Call("PauseLevel"));
  ASSERT_TRUE(Call("LeaveLevel"));
  Frames(20);
  EXPECT_FALSE(gm->inStorm);
  EXPECT_TRUE(ExitParked());
}

TEST_F(StormTest, ASecondTouchOfTheEntranceDoesNothing) {
  StartStormlessRun();
  FlyIntoEntrance(1);
  Frames(12);
  const eng::Vec2 first = gm->stormStartPos;
  const float exitY = gm->stormExit->localPosition().y;
  const float x = BalloonX();
  // The entrance back on the balloon, further right this time.
  const eng::Vec3 b = gm->balloonTransform->position();
  gm->stormEntrance->setLocalPosition({b.x + 0.9f, b.y + 0.3f, 0});
  Frames(12);
  EXPECT_EQ(gm->stormStartPos, first);
  EXPECT_FLOAT_EQ(gm->stormExit->localPosition().y, exitY);
  EXPECT_FLOAT_EQ(BalloonX(), x);
}

TEST_F(StormTest, TheExitZonesOutsideAStormDoNothing) {
  StartStormlessRun();
  // The exit in the balloon's way with no storm running.
  gm->stormExit->setLocalPosition({0, gm->balloonTransform->position().y + 3, 0});
  const eng::Color sky = gm->cam->backgroundColor;
  float camY = CamY();
  for (int i = 0; i < 90; ++i) {
    Frame();
    ASSERT_TRUE(gm->canCamMove) << "frame " << i;
    ASSERT_GT(CamY(), camY) << "frame " << i;
    camY = CamY();
  }
  EXPECT_GT(gm->balloonTransform->position().y, gm->stormExit->position().y + 4);
  EXPECT_FALSE(Shown(gm->stormVisual4));
  EXPECT_EQ(gm->cam->backgroundColor, sky);
}

// ---- the storm block draw, on a hand-built field ----

TEST(StormBlockTest, IdsNeverRepeatWithinThreeAndAllSixAreUsed) {
  MiniGame g;
  g.MakePools();
  g.gm->r.Seed(99);
  g.gm->inStorm = true;
  g.gm->lastBlock = 7;  // the ordinary course left these behind
  g.gm->lastBlock2 = 12;
  std::vector<int> ids;
  for (int i = 0; i < 300; ++i) {
    g.point().setLocalPosition({0, 0, 0});
    g.gm->AddStormBlock();
    ids.push_back(g.gm->lastBlock);
  }
  std::set<int> seen;
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_GE(ids[i], 100);
    ASSERT_LE(ids[i], 105);
    if (i >= 1) {
      ASSERT_NE(ids[i], ids[i - 1]) << i;
    }
    if (i >= 2) {
      ASSERT_NE(ids[i], ids[i - 2]) << i;
    }
    seen.insert(ids[i]);
  }
  EXPECT_EQ(seen.size(), 6u);
}

struct StretchCase {
  float pointY;
  bool placesBlock;
};

class StormStretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StormStretchTest, PlacesStormBlocksOnlyBelow280AboveTheEntrance) {
  const StretchCase& c = GetParam();
  MiniGame g;
  g.MakePools();
  g.gm->drawHook = [](int a, int) { return a; };
  g.gm->stormStartPos = {0.5f, 40};
  g.point().setLocalPosition({1, 40 + c.pointY, 0});
  g.gm->AddStormBlock();
  EXPECT_FLOAT_EQ(g.point().localPosition().y, 40 + c.pointY + 12);
  EXPECT_FLOAT_EQ(g.point().localPosition().x, 0);
  EXPECT_EQ(g.gm->lastBlock, c.placesBlock ? 100 : 0);
  EXPECT_FLOAT_EQ(g.gm->blocksPool[100]->position().y, c.placesBlock ? 40 + c.pointY + 12 : 0);
}

INSTANTIATE_TEST_SUITE_P(Heights, StormStretchTest,
                         ::testing::Values(StretchCase{0, true}, StretchCase{279.5f, true},
                                           StretchCase{280, false}, StretchCase{300, false}));

}  // namespace
}  // namespace gametest
