// Course placement: the storm-entrance and pickup draws and their conditions, block ids
// that never repeat within three, the campaign's level rules and the rain's overlap test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/mini_scene.h"
#include "ui/strings.h"

namespace gametest {
namespace {

// A solid box registered with the physics world.
eng::Node* Solid(MiniGame& g, eng::Vec2 at, eng::Vec2 size) {
  // The node stands in its final place and its collider is complete before Register is called, so
  // the physics world is never handed a half-described box.
  eng::Node* n = g.scene->CreateNode("solid");
  n->setPosition(eng::Vec3(at));
  auto* c = n->addComponent<eng::Collider>();
  c->shape = eng::Collider::Shape::Box;
  // This is the full width and height, not half of it: a box 0.2 high centred at 105.4 has its top
  // edge at 105.5.
  c->size = size;
  c->tag = "Obstacle";
  g.scene->physics()->Register(*n);
  return n;
}

// Replaces the game manager's random sources with hooks that answer from the members below. The
// lambdas capture this and read those members at each draw, so a test may change them after SetUp
// and still steer the next placement.
class CourseTest : public ::testing::Test {
 protected:
  CourseTest() : g(true) {}
  void SetUp() override {
    g.MakePools();
    // Draws by their range: the storm draw (b = 60), the pickup draws (82, 48, 90, 50),
    // the block ids (cycling), everything else the low end.
    g.gm->drawHook = [this](int a, int b) {
      // A draw is recognised by its upper bound alone, so any draw in the game that shares one of
      // these bounds gets the same scripted answer.
      if (b == 60) return stormDraw;
      if (b == 82 || b == 48 || b == 90 || b == 50) return pickupDraw;
      // Gives 1 to b - 1 in turn: 1 to 35 for a bound of 36, 1 to 5 for a bound of 6. Consecutive
      // answers differ, so the rule against repeated ids can be met. The list of moving ids must
      // not be empty when a draw gets this far.
      if (b == 36 || b == g.gm->movingObstaclesIds.front()) return 1 + (nextId++ % (b - 1));
      return a;
    };
    // Only a range that starts at exactly -mapSize is taken as the pickup's x. Other ranges give
    // their midpoint, which is 0 for a symmetric one.
    g.gm->uniformHook = [this](float a, float b) { return a == -g.gm->mapSize ? pickupX : (a + b) / 2; };
    g.gm->pickHook = [](int a, int) { return a; };
    // The hook above reads front() at draw time, so the list can be filled after it. The first id,
    // 6, is also the exclusive upper bound for the early campaign levels.
    g.gm->movingObstaclesIds = {6, 9};
  }
  MiniGame g;
  int stormDraw = 1, pickupDraw = 1, nextId = 0;
  float pickupX = 1;
};

// The heights hold before the call. An entrance needs draw 27, a point above 100 (in the campaign
// above 60 and level 5 or later) and an old entrance more than 8 below the balloon. Without the
// draw, height or level an ordinary block comes instead; with only the old entrance too near,
// nothing is placed.
struct StormCase {
  const char* name;
  bool campaign;
  int level, draw;
  float pointY, entranceY, balloonY;
  const char* outcome;  // "block", "entrance" or "nothing"
};
class StormDrawTest : public CourseTest, public ::testing::WithParamInterface<StormCase> {};

TEST_P(StormDrawTest, PlacesWhatTheConditionsAllow) {
  const StormCase& c = GetParam();
  g.gm->campaignMode = c.campaign;
  g.gm->normalGameMode = !c.campaign;
  g.gm->currentlvl = c.level;
  stormDraw = c.draw;
  g.point().setLocalPosition({0, c.pointY, 0});
  g.gm->stormEntrance->setLocalPosition({0, c.entranceY, 0});
  g.balloon().setLocalPosition({0, c.balloonY, 0});
  if (c.campaign) g.gm->AddBlockCampaign();
  else g.gm->AddBlock();
  const std::string outcome = c.outcome;
  // The distance the point moved tells the outcomes apart: from 500 it goes to 512 for a block, to
  // 516 for an entrance, and stays at 500 when nothing is placed.
  const float y = g.point().localPosition().y;
  if (outcome == "block") {
    EXPECT_FLOAT_EQ(y, c.pointY + 12) << c.name;
    // Zero stands for no block. The scripted ids start at 1, so a placed block cannot be mistaken
    // for it.
    EXPECT_NE(g.gm->lastBlock, 0) << c.name;
    EXPECT_FALSE(g.gm->canStorm) << c.name;
  } else if (outcome == "entrance") {
    EXPECT_FLOAT_EQ(y, c.pointY + 16) << c.name;
    EXPECT_EQ(g.gm->lastBlock, 0) << c.name;
    EXPECT_TRUE(g.gm->canStorm) << c.name;
    EXPECT_FLOAT_EQ(g.gm->stormEntrance->localPosition().y, c.pointY + 16) << c.name;
    EXPECT_FLOAT_EQ(g.gm->stormEntrance->localPosition().x, 0) << c.name;  // middle of 2 - 3.01 .. 3.01 - 2
  } else {
    EXPECT_FLOAT_EQ(y, c.pointY) << c.name;
    EXPECT_EQ(g.gm->lastBlock, 0) << c.name;
    EXPECT_FALSE(g.gm->canStorm) << c.name;
    EXPECT_FLOAT_EQ(g.gm->stormEntrance->localPosition().y, c.entranceY) << c.name;
  }
}

// Most cases sit on either side of one limit. The level 4 case has its point at 500, so only the
// level holds the entrance back; the two level 5 cases then differ in height around 60.
INSTANTIATE_TEST_SUITE_P(
    Draws, StormDrawTest,
    ::testing::Values(StormCase{"missed draw", false, 1, 26, 500, -100, 490, "block"},
                      StormCase{"hit at height 100", false, 1, 27, 100, -100, 90, "block"},
                      StormCase{"hit above 100", false, 1, 27, 100.5f, -100, 90, "entrance"},
                      StormCase{"entrance still ahead", false, 1, 27, 500, 485, 490, "nothing"},
                      StormCase{"entrance exactly 8 below", false, 1, 27, 500, 482, 490, "nothing"},
                      StormCase{"entrance left behind", false, 1, 27, 500, 481, 490, "entrance"},
                      StormCase{"campaign level 4", true, 4, 27, 500, -100, 490, "block"},
                      StormCase{"campaign level 5 at 60", true, 5, 27, 60, -100, 50, "block"},
                      StormCase{"campaign level 5 above 60", true, 5, 27, 61, -100, 50, "entrance"}));

// With canStorm still set from an entrance, the next call moves the point up by 12, brings its x
// from 0.5 back to 0, clears the flag and chooses no block.
TEST_F(CourseTest, AfterAnEntranceComesAFreeStretch) {
  g.gm->normalGameMode = true;
  g.gm->campaignMode = false;
  g.point().setLocalPosition({0.5f, 200, 0});
  g.gm->canStorm = true;
  g.gm->AddBlock();
  EXPECT_EQ(g.point().localPosition(), eng::Vec3(0, 212, 0));
  EXPECT_FALSE(g.gm->canStorm);
  EXPECT_EQ(g.gm->lastBlock, 0);
}

// One start value serves every mode, because the test copies it to both start and start2.
struct PickupCase {
  const char* name;
  const char* mode;  // "normal", "rain", "campaign"
  int start;
  float pointAfter;  // placement point height after the call
  int draw;
  bool blocked, placed;
};
class PickupTest : public CourseTest, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(PickupTest, PlacedOnlyWhenTheDrawAndTheHeightAllow) {
  const PickupCase& c = GetParam();
  const std::string mode = c.mode;
  g.gm->campaignMode = mode == "campaign";
  g.gm->normalGameMode = mode == "normal";
  g.gm->start = c.start;
  g.gm->start2 = c.start;
  pickupDraw = c.draw;
  // Rain moves the point by 8 and blocks by 12. Taking the step off first makes the point end at
  // pointAfter: 150 - 12 = 138 before the call, 150 after it.
  const float step = mode == "rain" ? 8 : 12;
  g.point().setLocalPosition({0, c.pointAfter - step, 0});
  // The pickup lies 4 below the point's new height, so a point that ends at 162 puts it at (1,
  // 158).
  const eng::Vec2 spot{pickupX, c.pointAfter - 4};
  // The box is centred on the very spot the pickup would take, and must be registered before the
  // placement call looks for obstacles.
  if (c.blocked) Solid(g, spot, {0.5f, 0.5f});
  if (mode == "campaign") g.gm->AddBlockCampaign();
  else if (mode == "rain") g.gm->AddRain();
  else g.gm->AddBlock();
  EXPECT_EQ(g.gm->canTakeRev, c.placed) << c.name;
  if (c.placed) {
    EXPECT_EQ(g.gm->pickupRev->position().xy(), spot) << c.name;
  } else {
    EXPECT_FLOAT_EQ(g.gm->pickupRev->position().y, -100) << c.name;
  }
}

// Draw 73 hits in normal and rain mode, 72 in the campaign. The height limits are strict and one
// step decides: 150 fails and 162 passes, 200 fails and 208 passes. The limit moves with start, so
// from 400 a point at 550 is still too low.
INSTANTIATE_TEST_SUITE_P(
    Draws, PickupTest,
    ::testing::Values(PickupCase{"normal at exactly start + 150", "normal", 0, 150, 73, false, false},
                      PickupCase{"normal above", "normal", 0, 162, 73, false, true},
                      PickupCase{"normal, draw missed", "normal", 0, 162, 72, false, false},
                      PickupCase{"normal from 400: not at 550", "normal", 400, 550, 73, false, false},
                      PickupCase{"normal from 400: at 562", "normal", 400, 562, 73, false, true},
                      PickupCase{"something in the way", "normal", 0, 162, 73, true, false},
                      PickupCase{"rain at exactly start2 + 200", "rain", 0, 200, 73, false, false},
                      PickupCase{"rain above", "rain", 0, 208, 73, false, true},
                      PickupCase{"campaign takes 72", "campaign", 0, 212, 72, false, true},
                      PickupCase{"campaign not 73", "campaign", 0, 212, 73, false, false},
                      PickupCase{"campaign height counts from start", "campaign", 100, 212, 72, false, false}));

TEST_F(CourseTest, BlockIdsNeverRepeatWithinThree) {
  // The storm draw is held at a miss while the rest are random. An entrance and the free stretch
  // after it both leave lastBlock at 0, which would look like a repeated id.
  g.gm->drawHook = [this](int a, int b) { return b == 60 ? 1 : g.gm->r.Range(a, b); };
  g.gm->normalGameMode = true;
  g.gm->campaignMode = false;
  std::vector<int> ids;
  std::set<int> seen;
  for (int i = 0; i < 3000; ++i) {
    g.gm->AddBlock();
    ids.push_back(g.gm->lastBlock);
    seen.insert(g.gm->lastBlock);
    // The block stands where the point is.
    ASSERT_EQ(g.gm->blocksPool[g.gm->lastBlock]->localPosition().y, g.point().localPosition().y);
  }
  // Starts at 2 so that both earlier ids exist. A run of 4, 9, 4 passes the first check and fails
  // the second.
  for (size_t i = 2; i < ids.size(); ++i) {
    ASSERT_NE(ids[i], ids[i - 1]) << "at " << i;
    ASSERT_NE(ids[i], ids[i - 2]) << "at " << i;
  }
  // Both ends must turn up, not merely bound the ids; 3000 placements over 35 ids make that
  // practically certain. The upper bound of 36 is itself never drawn.
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), 35);
}

struct LevelIdCase {
  int level, lowest, highest;
};
class CampaignIdsTest : public CourseTest, public ::testing::WithParamInterface<LevelIdCase> {};

TEST_P(CampaignIdsTest, EarlyLevelsKeepBelowTheFirstMovingSection) {
  // Each storm draw is a hit here, so canStorm staying false shows that the low level and height
  // hold the entrance back even then.
  g.gm->drawHook = [this](int a, int b) { return b == 60 ? 27 : g.gm->r.Range(a, b); };
  g.gm->campaignMode = true;
  g.gm->currentlvl = GetParam().level;
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    // Both positions are set again on each pass because a block moves the point up by 12. Left
    // alone, it would go from 10 to 70 in five calls, past the campaign's storm height of 60.
    g.gm->stormEntrance->setLocalPosition({0, 1e6f, 0});  // never free: a storm hit places nothing
    g.point().setLocalPosition({0, 10, 0});               // at 10 a storm hit is an ordinary block
    g.gm->AddBlockCampaign();
    seen.insert(g.gm->lastBlock);
  }
  EXPECT_EQ(*seen.begin(), GetParam().lowest);
  EXPECT_EQ(*seen.rbegin(), GetParam().highest);
  EXPECT_FALSE(g.gm->canStorm);
}

// Levels 1 and 2 stop at 5, just under the first moving id of 6, while level 3 draws from the
// whole range.
INSTANTIATE_TEST_SUITE_P(Levels, CampaignIdsTest,
                         ::testing::Values(LevelIdCase{1, 1, 5}, LevelIdCase{2, 1, 5}, LevelIdCase{3, 1, 35}));

// ringStart and ringEnd are the index of the next drop to use, before and after one call.
struct RainCase {
  const char* name;
  bool solidNearFirstPair, solidEverywhere;
  int ringStart, ringEnd;
};
class RainTest : public CourseTest, public ::testing::WithParamInterface<RainCase> {};

TEST_P(RainTest, DropsSkipWhereSomethingIsWithinThreeUnits) {
  const RainCase& c = GetParam();
  // Rain mode has no flag of its own here: it is neither normal nor campaign.
  g.gm->normalGameMode = false;
  g.gm->campaignMode = false;
  g.gm->currentRainDrop = c.ringStart;
  g.point().setLocalPosition({0, 100, 0});
  // Every drop of pair k lands at (0, 108 + k) (the middle of each range).
  if (c.solidNearFirstPair) Solid(g, {0, 108 - 2.6f}, {0.2f, 0.2f});  // 2.5 from pair 0, 3.5 from pair 1
  // The box reaches from 101 to 121, which covers all eight pairs at 108 to 115.
  if (c.solidEverywhere) Solid(g, {0, 111}, {0.2f, 20});
  g.gm->AddRain();
  // The point rises by 8 even when no drop could be placed, so a blocked stretch does not hold up
  // the course.
  EXPECT_FLOAT_EQ(g.point().localPosition().y, 108) << c.name;
  // The index moves only for drops that were placed: eight pairs use 16, and one blocked pair
  // leaves 14.
  EXPECT_EQ(g.gm->currentRainDrop, c.ringEnd) << c.name;
}

// The ring has indices 0 to 30. Starting at 25, six drops use 25 to 30 and the other ten use 0 to
// 9, so the next is 10.
INSTANTIATE_TEST_SUITE_P(Overlaps, RainTest,
                         ::testing::Values(RainCase{"open sky", false, false, 0, 16},
                                           RainCase{"first pair blocked", true, false, 0, 14},
                                           RainCase{"all blocked", false, true, 3, 3},
                                           RainCase{"the ring wraps after 30", false, false, 25, 10}));

TEST_F(CourseTest, RainDropsAgainstTheWalls) {
  // The first wall draw puts a drop on the left wall, the second on the right one.
  int n = 0;
  // Only draws with an upper bound of 25 are counted; the first gives 12, the third 7 and the
  // others 1. The counter is captured by reference, so the hook may run only while this test body
  // does.
  g.gm->drawHook = [&n](int a, int b) {
    if (b != 25) return a;
    ++n;
    return n == 1 ? 12 : (n == 3 ? 7 : 1);
  };
  g.point().setLocalPosition({0, 0, 0});
  g.gm->AddRain();
  // A wall drop sits 0.2 inside the wall, at -2.81 or 2.81. The third drop takes the midpoint from
  // the fixture's uniform hook, which stays in force.
  EXPECT_FLOAT_EQ(g.gm->rainDrops[0]->localPosition().x, 0.2f - 3.01f);
  EXPECT_FLOAT_EQ(g.gm->rainDrops[1]->localPosition().x, 3.01f - 0.2f);
  EXPECT_FLOAT_EQ(g.gm->rainDrops[2]->localPosition().x, 0);
}

// Completing a level: the next level and its reward are stored, and one achievement is
// reported, the highest band the new level number falls in.
struct CompletionCase {
  int level;
  const char* achievement;
};
class LevelCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(LevelCompletionTest, StoresTheRewardAndReportsOneBand) {
  MiniGame g;
  g.MakePools();
  g.gm->getRevivesText = g.scene->CreateNode("getRevivesText")->addComponent<eng::Label>();
  g.gm->getRevivesCanvas = g.scene->CreateNode("getRevivesCanvas");
  // Hidden first, so that finding it active later proves the completion opened it.
  g.gm->getRevivesCanvas->setActive(false);
  g.Running(true);
  g.gm->campaignMode = true;
  g.gm->currentlvl = GetParam().level;
  g.fake.prefs.SetInt("clvl", GetParam().level);  // the menu reads the level back from the store
  // The reward is 4 at each level tried: 3 + 4 = 7 is stored, while the label shows the 4 gained
  // and not the total.
  g.gm->revives = 3;
  g.gm->FinishCampaignLevel();
  EXPECT_EQ(g.gm->currentlvl, GetParam().level + 1);
  EXPECT_EQ(g.fake.prefs.GetInt("clvl"), GetParam().level + 1);
  EXPECT_EQ(g.fake.prefs.GetInt("revv"), 7);
  EXPECT_EQ(g.gm->getRevivesText->text, Strings::String18 + "4");
  EXPECT_TRUE(g.gm->getRevivesCanvas->activeSelf());
  EXPECT_FALSE(g.gm->started);
  EXPECT_FALSE(g.gm->finished);
  const std::vector<std::string>& events = g.fake.analytics.events;
  // Analytics gets the level just completed, not the next one: finishing 9 logs "LevelUp 9" while
  // 10 is stored.
  EXPECT_NE(std::find(events.begin(), events.end(), "LevelUp " + std::to_string(GetParam().level)), events.end());
  std::vector<std::string> reported;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // drops the other service calls.
  for (const std::string& call : g.fake.services.calls)
    if (call.rfind("Achievement ", 0) == 0) reported.push_back(call);
  // Comparing the whole list also fails on a second achievement, not just on a wrong one.
  EXPECT_EQ(reported, std::vector<std::string>{std::string("Achievement ") + GetParam().achievement + " 100"});
}

// The band follows the level just completed: finishing 9 still reports ach_level_1 although the
// next level is 10, and finishing 10 is the first to report ach_level_10.
INSTANTIATE_TEST_SUITE_P(Bands, LevelCompletionTest,
                         ::testing::Values(CompletionCase{1, "ach_level_1"}, CompletionCase{9, "ach_level_1"},
                                           CompletionCase{10, "ach_level_10"}, CompletionCase{49, "ach_level_10"},
                                           CompletionCase{50, "ach_level_50"}, CompletionCase{99, "ach_level_50"},
                                           CompletionCase{100, "ach_level_100"},
                                           CompletionCase{250, "ach_level_100"}));

}  // namespace
}  // namespace gametest
