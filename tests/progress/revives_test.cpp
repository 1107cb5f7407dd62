// The revive currency in the real game: checkpoint costs and purchases, the pickup, the
// death screen's controls following the count, where the count label may show, and
// the reward notice.
#include <gtest/gtest.h>

#include <string>

#include "tests/run/run_game.h"

namespace gametest {
namespace {

class RevivesTest : public RunGame {
 protected:
  void SetUp() override {
    RunGame::SetUp();
    HarmlessCourse();
    // Whatever the start-up stored, the tests see which keys the purchase writes.
    for (const char* key : {"revv", "start", "start2"}) fake.prefs.DeleteKey(key);
  }
  // The state of a death screen in an endless mode at camera height y.
  void DeadAt(bool normal, float y) {
    gm->campaignMode = false;
    gm->normalGameMode = normal;
    gm->started = true;
    gm->lost = true;
    gm->camTransform->setPosition({0, y, -10});
  }
  std::string CostLabel() { return Text(gm->checkpointPanel->child(0)->getComponent<eng::Label>()); }
};

struct CostCase {
  const char* name;
  bool normal;
  int startHeight;
  float crashY;
  int cost;
};

class CheckpointCostTest : public RevivesTest, public ::testing::WithParamInterface<CostCase> {};

TEST_P(CheckpointCostTest, CountsWhole25UnitBandsAboveTheStart) {
  const CostCase& c = GetParam();
  // The other mode's start height is a trap: it must not be used.
  gm->start = c.normal ? c.startHeight : 999;
  gm->start2 = c.normal ? 999 : c.startHeight;
  DeadAt(c.normal, c.crashY);
  EXPECT_EQ(gm->CheckpointCost(), c.cost);
  ASSERT_TRUE(Call("OpenCheckpointInfo"));
  EXPECT_TRUE(Shown(gm->checkpointPanel));
  EXPECT_EQ(CostLabel(), "-" + std::to_string(c.cost));
}

INSTANTIATE_TEST_SUITE_P(Examples, CheckpointCostTest,
                         ::testing::Values(CostCase{"74.6 from 0", true, 0, 74.6f, 2},
                                           CostCase{"99.9 from 74", true, 74, 99.9f, 1},
                                           CostCase{"24.9 from 0", true, 0, 24.9f, 0},
                                           CostCase{"rain 99.9 from 74", false, 74, 99.9f, 1},
                                           CostCase{"rain 1000 from 990", false, 990, 1000.0f, 1}));

class CheckpointBuyTest : public RevivesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CheckpointBuyTest, TakesTheCostStoresTheHeightAndLeavesTheOtherMode) {
  const bool normal = GetParam();
  gm->start = normal ? 0 : 30;
  gm->start2 = normal ? 30 : 0;
  gm->revives = 5;
  DeadAt(normal, 74.6f);
  ASSERT_TRUE(Call("OpenCheckpointInfo"));
  ASSERT_TRUE(Call("BuyCheckpoint"));
  EXPECT_EQ(gm->revives, 3);
  EXPECT_EQ(normal ? gm->start : gm->start2, 74);
  EXPECT_EQ(normal ? gm->start2 : gm->start, 30);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 3);
  EXPECT_EQ(fake.prefs.GetInt(normal ? "start" : "start2"), 74);
  EXPECT_FALSE(fake.prefs.HasKey(normal ? "start2" : "start"));
  EXPECT_FALSE(Shown(gm->checkpointPanel));
  EXPECT_EQ(Text(gm->revivesText), "3");

  // The control stays: reopening right away shows -0, and buying again is free.
  ASSERT_TRUE(Call("OpenCheckpointInfo"));
  EXPECT_EQ(CostLabel(), "-0");
  ASSERT_TRUE(Call("BuyCheckpoint"));
  EXPECT_EQ(gm->revives, 3);
  EXPECT_EQ(normal ? gm->start : gm->start2, 74);
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckpointBuyTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Normal" : "Rain"; });

struct AffordCase {
  int revives;
  bool buys;
};

class CheckpointAffordTest : public RevivesTest, public ::testing::WithParamInterface<AffordCase> {};

TEST_P(CheckpointAffordTest, BuysOnlyWithEnoughRevives) {
  const AffordCase& c = GetParam();
  gm->revives = c.revives;
  DeadAt(true, 74.6f);  // cost 2
  ASSERT_TRUE(Call("OpenCheckpointInfo"));
  ASSERT_TRUE(Call("BuyCheckpoint"));
  EXPECT_EQ(gm->revives, c.buys ? c.revives - 2 : c.revives);
  EXPECT_EQ(gm->start, c.buys ? 74 : 0);
  EXPECT_EQ(fake.prefs.HasKey("start"), c.buys);
  EXPECT_EQ(fake.prefs.HasKey("revv"), c.buys);
  EXPECT_EQ(Shown(gm->checkpointPanel), !c.buys);  // too few: silently stays open
}

INSTANTIATE_TEST_SUITE_P(Counts, CheckpointAffordTest,
                         ::testing::Values(AffordCase{1, false}, AffordCase{2, true}, AffordCase{3, true}));

TEST_F(RevivesTest, ThePickupGivesTwoOnceAndNothingAfterACrash) {
  StartRun("normal");
  const eng::Vec3 b = gm->balloonTransform->position();
  // Placed by the course: standing on the way, collectable.
  gm->canTakeRev = true;
  gm->pickupRev->setPosition({b.x, b.y + 1, 0});
  Frames(15);
  EXPECT_EQ(gm->revives, 2);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 2);
  EXPECT_TRUE(gm->tookRevives);
  EXPECT_FALSE(gm->canTakeRev);
  EXPECT_FLOAT_EQ(gm->pickupRev->position().y, -100);
  // Touched again before the course places it anew: nothing.
  gm->TakeRevive();
  EXPECT_EQ(gm->revives, 2);

  // A pickup still standing when the balloon is lost gives nothing after a revive. It
  // stands beyond what the balloon climbs while it is see-through after the revive.
  gm->canTakeRev = true;
  gm->pickupRev->setPosition({b.x, gm->balloonTransform->position().y + 22, 0});
  CrashIntoSolid();
  EXPECT_FALSE(gm->canTakeRev);
  EXPECT_FALSE(gm->tookRevives);
  gm->Revive();  // 2 -> 1
  Frames(200);   // solid again after 2 s, then through the pickup
  EXPECT_GT(gm->balloonTransform->position().y, gm->pickupRev->position().y + 3);
  EXPECT_EQ(gm->revives, 1);
}

TEST_F(RevivesTest, AnEarningOnTheDeathScreenSwapsTheReviveControls) {
  StartRun("normal");
  gm->revivePrice = 4;
  gm->revives = 3;
  CrashIntoSolid();
  ASSERT_TRUE(Shown(Dead(7)));
  ASSERT_FALSE(Shown(Dead(4)));
  gm->revives = gm->revives + 2;  // a rewarded video
  gm->UpdateRevivesText();
  EXPECT_TRUE(Shown(Dead(4)));
  EXPECT_FALSE(Shown(Dead(7)));
  EXPECT_EQ(Text(gm->revivesText), "5");
}

TEST_F(RevivesTest, OutsideTheDeathScreenTheCountLeavesItsControlsAlone) {
  Dead(4)->setActive(false);
  Dead(7)->setActive(true);
  gm->revives = 9;
  gm->UpdateRevivesText();
  EXPECT_FALSE(Dead(4)->activeSelf());
  EXPECT_TRUE(Dead(7)->activeSelf());
  EXPECT_EQ(Text(gm->revivesText), "9");
}

struct LabelCase {
  const char* name;
  const char* panel;  // a panel open over the menu, or ""
  bool started, lost;
  bool shown;
};

class CountLabelTest : public RevivesTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(CountLabelTest, ShowsOnlyWhereItBelongs) {
  const LabelCase& c = GetParam();
  const std::string panel = c.panel;
  if (panel == "settings") gm->settingsCanvas->setActive(true);
  if (panel == "shop") gm->shopCanvas->setActive(true);
  if (panel == "leaderboard") gm->leaderboardCanvas->setActive(true);
  gm->started = c.started;
  gm->lost = c.lost;
  gm->revives = 6;
  gm->CloseRevivesText();
  gm->OpenRevivesText();
  EXPECT_EQ(LabelShown(gm->revivesText), c.shown);
  EXPECT_EQ(Text(gm->revivesText), "6");  // refreshed in every case
}

INSTANTIATE_TEST_SUITE_P(
    Places, CountLabelTest,
    ::testing::Values(LabelCase{"menu", "", false, false, true}, LabelCase{"dead", "", true, true, true},
                      LabelCase{"running", "", true, false, false},
                      LabelCase{"settings", "settings", false, false, false},
                      LabelCase{"shop", "shop", false, false, false},
                      LabelCase{"leaderboard", "leaderboard", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RevivesTest, TheRewardNoticeSaysHowManyAndCloses) {
  gm->ShowRewardNotice(2);
  EXPECT_TRUE(Shown(gm->getRevivesCanvas));
  EXPECT_EQ(Text(gm->getRevivesText), "You received 2");
  ASSERT_TRUE(Call("CloseGetRevivesCanvas"));
  EXPECT_FALSE(Shown(gm->getRevivesCanvas));
}

}  // namespace
}  // namespace gametest
