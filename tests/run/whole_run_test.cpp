// One whole normal-mode run on the shipped course, from the menu: a crash into the
// course, a revive, a second crash and a restart, checked through the game's state.
#include <gtest/gtest.h>

#include <string>

#include "tests/run/run_game.h"

namespace gametest {
namespace {

class WholeRunTest : public RunGame {
 protected:
  // Flies on without steering until the course ends the run; false if it never does.
  // Remembers the count just before the crash (a pickup may have added to it).
  bool FlyUntilCrash(int maxFrames = 6000) {
    for (int i = 0; i < maxFrames && !gm->lost; ++i) {
      revivesBeforeCrash = gm->revives;
      Frame();
    }
    return gm->lost;
  }
  int revivesBeforeCrash = 0;
};

TEST_F(WholeRunTest, CrashReviveCrashRestart) {
  fake.prefs.DeleteKey("bscore");
  ASSERT_TRUE(Call("PlayNormalGame"));  // selects
  ASSERT_TRUE(Call("PlayNormalGame"));  // starts
  ASSERT_TRUE(gm->started);
  EXPECT_TRUE(Shown(gm->gameUICanvas));
  EXPECT_FALSE(LabelShown(gm->revivesText));
  gm->revives = 3;

  // First crash.
  ASSERT_TRUE(FlyUntilCrash()) << "the course never ended the run";
  const float crashY = CamY();
  const int score = static_cast<int>(crashY);
  ASSERT_GT(score, 0);
  EXPECT_TRUE(Shown(gm->deadCanvas));
  EXPECT_EQ(ResultLine(), "You lost with score:\n" + std::to_string(score));
  EXPECT_EQ(fake.prefs.GetInt("bscore"), score);
  EXPECT_EQ(gm->revives, revivesBeforeCrash + 2 * (score / 100));
  EXPECT_TRUE(gm->newHighScoreText->node().activeSelf());
  EXPECT_TRUE(Shown(Dead(4)));
  EXPECT_EQ(Text(gm->revivePriceText), "1");
  EXPECT_EQ(GameOverEvents(), 1);
  Frames(30);
  EXPECT_FLOAT_EQ(CamY(), crashY);  // nothing climbs on the death screen

  // Revive: the run goes on from the crash, see-through for two seconds.
  const int before = gm->revives;
  ASSERT_TRUE(Call("Revive"));
  EXPECT_EQ(gm->revives, before - 1);
  EXPECT_EQ(gm->revivePrice, 2);
  EXPECT_FALSE(Shown(gm->deadCanvas));
  EXPECT_FALSE(LabelShown(gm->revivesText));
  Frames(10);
  EXPECT_GT(CamY(), crashY);
  EXPECT_FLOAT_EQ(gm->playerSprite->color.a, 0.4f);

  // Second crash, further up.
  ASSERT_TRUE(FlyUntilCrash()) << "the course never ended the revived run";
  EXPECT_GT(CamY(), crashY);
  EXPECT_EQ(Text(gm->revivePriceText), "2");
  EXPECT_EQ(Shown(Dead(4)), gm->revives >= 2);
  EXPECT_EQ(GameOverEvents(), 2);

  // Restart: from the bottom, at the first price, on an empty shaft.
  ASSERT_TRUE(Call("ClickRestartLevel"));
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_FALSE(Shown(gm->deadCanvas));
  EXPECT_FLOAT_EQ(CamY(), 0);
  EXPECT_EQ(gm->revivePrice, 1);
  EXPECT_FALSE(gm->newHighScoreText->node().activeSelf());
  EXPECT_EQ(gm->bestScore, fake.prefs.GetInt("bscore"));
  EXPECT_FLOAT_EQ(gm->playerSprite->color.a, 1.0f);
  for (int id = 1; id <= 35; ++id) ASSERT_FLOAT_EQ(gm->blocksPool[id]->position().y, -100) << id;
  Frames(60);
  EXPECT_GT(CamY(), 5.0f);
  EXPECT_FALSE(gm->lost);
}

}  // namespace
}  // namespace gametest
