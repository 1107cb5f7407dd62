// The real game from the shipped content: start-up state, starting a run from the menu
// and a flight with the steering held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game/test_game.h"

namespace gametest {
namespace {

class WorldTest : public TestGame {};

TEST_F(WorldTest, StartsInTheMenuWithCampaignSelectedAndThePoolsParked) {
  EXPECT_TRUE(gm->campaignMode);
  EXPECT_FALSE(gm->started);
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  for (int id : {1, 35, 100, 105}) {
    ASSERT_NE(gm->blocksPool[id], nullptr) << id;
    EXPECT_FLOAT_EQ(gm->blocksPool[id]->position().y, -100) << id;
  }
  EXPECT_EQ(gm->rainDrops.size(), 31u);
  EXPECT_NE(gm->scoreToBeatText, nullptr);
  EXPECT_NE(gm->cam, nullptr);
  EXPECT_NE(gm->balloonExtraHolderTransform, nullptr);

  // A restart's PreLoad makes nothing new and collects no sliding block twice.
  const size_t nodes = scene().nodeCount();
  const size_t sliders = gm->mBlocks.size();
  gm->PreLoad();
  EXPECT_EQ(scene().nodeCount(), nodes);
  EXPECT_EQ(gm->mBlocks.size(), sliders);
}

TEST_F(WorldTest, NormalModeTakesTwoPressesAndThenFlies) {
  gm->isTutorial = false;
  ASSERT_TRUE(Call("PlayNormalGame"));
  EXPECT_FALSE(gm->started);
  EXPECT_TRUE(gm->normalGameMode);
  ASSERT_TRUE(Call("PlayNormalGame"));
  ASSERT_TRUE(gm->started);
  EXPECT_FALSE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_EQ(fake.analytics.events.back(), "LevelStart L1");

  const float increase = gm->increase;
  EXPECT_FLOAT_EQ(increase, 2.68f + 0.00006f * 150);
  const float camStart = gm->camTransform->position().y;
  scene().input().setHorizontalExact(1);  // the keyboard held right: tilt 0.25
  std::vector<float> placed;
  float lastPoint = gm->node().position().y;
  const int frames = 600;
  int frame = 0;
  for (; frame < frames && !gm->lost; ++frame) {
    Frame();
    const float p = gm->node().position().y;
    if (p != lastPoint) placed.push_back(p - lastPoint);
    lastPoint = p;
  }
  // The run may end against an obstacle; the climb so far is still exact.
  const float t = kDt * static_cast<float>(frame - 1);  // the first frame starts the behaviours' clocks
  const float climbed = gm->camTransform->position().y - camStart;
  EXPECT_NEAR(climbed, 5 * (increase - 1) * t, 0.05f + 5 * (increase - 1) * kDt);
  ASSERT_FALSE(placed.empty());
  for (float step : placed) EXPECT_TRUE(step == 12 || step == 16) << step;
  EXPECT_GT(gm->balloonTransform->position().x, 0);
  // A crash empties the score label; while flying it shows the camera's height.
  if (!gm->lost)
    EXPECT_EQ(gm->scoreText->text, std::to_string(static_cast<int>(gm->camTransform->position().y)));
  else
    EXPECT_EQ(gm->scoreText->text, "");
}

TEST_F(WorldTest, CampaignStartsWithOnePress) {
  gm->isTutorial = false;
  ASSERT_TRUE(Call("PlayCampaignMode"));
  EXPECT_TRUE(gm->started);
  EXPECT_EQ(fake.analytics.events.back(), "LevelStart L0");
  EXPECT_TRUE(GameManagerScr::Showing(gm->lvlProgressBarBG));
  EXPECT_EQ(gm->phase, 1);
}

}  // namespace
}  // namespace gametest
