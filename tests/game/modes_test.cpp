// The menu's three mode buttons after sequences of presses, and the difficulty a run
// starts with for each start height and campaign level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/mini_scene.h"

namespace gametest {
namespace {

// Presses the menu's mode handlers on hand-placed buttons and compares where the buttons end up,
// then calls ResetPositions and StartGame directly to check what a run begins with. The button
// tests share a fixture that lays out the menu before the first press, because the handlers move
// nodes the manager already points to. The run tests build their own MiniGame and set the
// manager's fields by hand before the call. Expected values are absolute, so a sequence of presses
// is judged by its end state and not by its steps.
struct ButtonState {
  float x, y, scale;
  bool visible;
};

// The flags and the three button states are what must hold after the last press. The states stand
// in the order campaign, normal, rain, which is also the buttons' order from left to right.
struct ArrangementCase {
  const char* name;
  std::vector<std::string> presses;  // "normal", "rain", "campaign"
  bool normalMode, campaignMode;
  ButtonState campaign, normal, rain;
};

class ModeButtonsTest : public ::testing::TestWithParam<ArrangementCase> {
 protected:
  void SetUp() override {
    // The first-launch arrangement of the menu: campaign selected, rain hidden on the right.
    g.gm->campaignPlayBtn = Button("campaign", 0, -150, 1.5f, true);
    g.gm->normalPlayBtn = Button("normal", 150, -180, 1, true);
    // Rain waits on the same spot as the normal button, so the two would overlap if it were active
    // here.
    g.gm->notNormalPlayBtn = Button("rain", 150, -180, 1, false);
    g.gm->leaderboardButton = g.scene->CreateNode("leaderboard");
  }
  eng::Node* Button(const char* name, float x, float y, float s, bool on) {
    eng::Node* n = g.scene->CreateNode(name);
    n->setLocalPosition({x, y, 0});
    n->setLocalScale({s, s});
    n->setActive(on);
    return n;
  }
  // EXPECT instead of ASSERT lets one run report each property that differs, and the text in what
  // tells which case and button it was.
  static void Expect(const eng::Node* n, const ButtonState& s, const std::string& what) {
    EXPECT_FLOAT_EQ(n->localPosition().x, s.x) << what;
    EXPECT_FLOAT_EQ(n->localPosition().y, s.y) << what;
    EXPECT_FLOAT_EQ(n->localScale().x, s.scale) << what;
    EXPECT_FLOAT_EQ(n->localScale().y, s.scale) << what;
    EXPECT_EQ(n->activeSelf(), s.visible) << what;
  }
  // GoogleTest builds a new fixture for each case, so no press carries over into the next one.
  MiniGame g;
};

TEST_P(ModeButtonsTest, ArrangeAfterPresses) {
  const ArrangementCase& c = GetParam();
  // The words must match these three exactly, since another word presses nothing and leaves the
  // arrangement as it was.
  for (const std::string& p : c.presses) {
    if (p == "normal") g.gm->PlayNormalGame();
    if (p == "rain") g.gm->PlayNotNormalGame();
    if (p == "campaign") g.gm->PlayCampaignMode();
  }
  EXPECT_EQ(g.gm->normalGameMode, c.normalMode) << c.name;
  EXPECT_EQ(g.gm->campaignMode, c.campaignMode) << c.name;
  // No sequence in the table presses the mode that is already in the middle, so none of them may
  // start a run.
  EXPECT_FALSE(g.gm->started) << c.name;
  Expect(g.gm->campaignPlayBtn, c.campaign, std::string(c.name) + ": campaign");
  Expect(g.gm->normalPlayBtn, c.normal, std::string(c.name) + ": normal");
  Expect(g.gm->notNormalPlayBtn, c.rain, std::string(c.name) + ": rain");
}

// The buttons act as one row that slides until the chosen one is in the middle, where it is larger
// and 30 units higher. With rain chosen, normal takes the left slot and campaign hides behind it
// at the same position.
constexpr ButtonState kMiddle{0, -150, 1.5f, true};
constexpr ButtonState kLeft{-150, -180, 1, true};
constexpr ButtonState kRight{150, -180, 1, true};
constexpr ButtonState kRightHidden{150, -180, 1, false};
constexpr ButtonState kLeftHidden{-150, -180, 1, false};

// Different routes to one mode must give the same picture: "normal, rain, normal" ends like
// "normal". Choosing campaign leaves normalGameMode as it was, so "normal, campaign" ends with
// both flags true, and code that asks for the mode has to look at campaignMode too.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ModeButtonsTest,
    ::testing::Values(
        ArrangementCase{"first launch", {}, false, true, kMiddle, kRight, kRightHidden},
        ArrangementCase{"normal", {"normal"}, true, false, kLeft, kMiddle, kRight},
        ArrangementCase{"normal, rain", {"normal", "rain"}, false, false, kLeftHidden, kLeft, kMiddle},
        ArrangementCase{"normal, rain, normal", {"normal", "rain", "normal"}, true, false, kLeft, kMiddle, kRight},
        ArrangementCase{"normal, campaign", {"normal", "campaign"}, true, true, kMiddle, kRight, kRightHidden},
        ArrangementCase{"rain to campaign through normal",
                        {"normal", "rain", "normal", "campaign"},
                        true,
                        true,
                        kMiddle,
                        kRight,
                        kRightHidden},
        ArrangementCase{"campaign back to rain",
                        {"normal", "campaign", "normal", "rain"},
                        false,
                        false,
                        kLeftHidden,
                        kLeft,
                        kMiddle}));

// The button is refreshed on a mode press, so the second press picks up the changed network state.
// This test runs once and must not call GetParam, which has a value only inside TEST_P.
TEST_F(ModeButtonsTest, LeaderboardButtonFollowsReachability) {
  g.fake.device.SetReachability(eng::Reachability::None);
  g.gm->PlayNormalGame();
  EXPECT_FALSE(g.gm->leaderboardButton->activeSelf());
  g.fake.device.SetReachability(eng::Reachability::Mobile);
  g.gm->PlayNotNormalGame();
  EXPECT_TRUE(g.gm->leaderboardButton->activeSelf());
}

// ---- the difficulty at run start ----
struct StartCase {
  // The start height counts outside the campaign, the level inside it. In the other rows the phase
  // is the height divided by 400 and rounded down, kept within 1 to 6: 399 gives 1, 1000 gives 2.
  const char* name;
  bool campaign, normal;
  int startHeight, level;
  int phase;
  float levelSpeedFactor;  // increase = startIncrease + levelSpeed x this
};
class RunStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(RunStartTest, SetsPhaseIncreaseAndSky) {
  const StartCase& c = GetParam();
  MiniGame g;
  g.gm->campaignMode = c.campaign;
  g.gm->normalGameMode = c.normal;
  // Normal mode reads start and rain reads start2. The unused one is 0, so a mix-up would show as
  // a run beginning at the ground.
  g.gm->start = c.normal ? c.startHeight : 0;
  g.gm->start2 = c.normal ? 0 : c.startHeight;
  g.gm->currentlvl = c.level;
  g.gm->managerStartPos = {0, 10};
  g.gm->playerStartPos = {0, -2};
  g.gm->camStartPos = {0, 0, -10};
  // Both fields begin with leftovers of an earlier run, otherwise the last two checks would pass
  // without any reset.
  g.gm->touchAccel = 0.7f;
  g.gm->newRecord = true;
  g.gm->ResetPositions();
  EXPECT_EQ(g.gm->phase, c.phase) << c.name;
  // With factor 150 this is 2.68 + 0.009 = 2.689. The campaign rows fit 80 + 180 for each level
  // above the first, so level 4 gives 620.
  EXPECT_FLOAT_EQ(g.gm->increase, 2.68f + 0.00006f * c.levelSpeedFactor) << c.name;
  // Phase 6 would index past the six colours, so it takes index 5.
  const size_t colour = std::min(static_cast<size_t>(c.phase), g.gm->bgColors.size() - 1);
  EXPECT_EQ(g.camera->backgroundColor, g.gm->bgColors[colour]) << c.name;
  // The campaign row with height 700 must still begin at 0.
  const float h = c.campaign ? 0 : static_cast<float>(c.startHeight);
  // Manager, balloon and camera are lifted by the same height, which keeps their distances: from
  // 1000 they stand at 1010, 998 and 1000.
  EXPECT_FLOAT_EQ(g.point().localPosition().y, 10 + h);
  EXPECT_FLOAT_EQ(g.balloon().localPosition().y, -2 + h);
  EXPECT_EQ(g.gm->camTransform->localPosition(), eng::Vec3(0, h, -10));
  EXPECT_EQ(g.gm->touchAccel, 0);
  EXPECT_FALSE(g.gm->newRecord);
}

// bgColors holds six colours: phases clamp to 6, whose sky is the last colour.
INSTANTIATE_TEST_SUITE_P(
    Heights, RunStartTest,
    ::testing::Values(StartCase{"normal from 0", false, true, 0, 1, 1, 150},
                      StartCase{"rain below one phase", false, false, 399, 1, 1, 150},
                      StartCase{"normal from 2.5 phases", false, true, 1000, 1, 2, 300},
                      StartCase{"normal beyond the last phase", false, true, 100000, 1, 6, 900},
                      StartCase{"campaign level 1", true, true, 700, 1, 1, 80},
                      StartCase{"campaign level 4", true, false, 0, 4, 2, 620},
                      StartCase{"campaign level 10", true, true, 0, 10, 5, 1700}));

TEST(RunStartTest, SkyUsesBlackOrCustomBackground) {
  MiniGame g;
  g.gm->campaignMode = false;
  g.gm->normalGameMode = true;
  g.gm->isCustomBG = true;
  // The palette colours have no green, so this colour cannot be mistaken for one of them.
  g.gm->customColor = {0.7f, 0.7f, 0.1f, 1};
  g.gm->ResetPositions();
  EXPECT_EQ(g.camera->backgroundColor, g.gm->customColor);
}

TEST(RunStartTest, StartGameRestoresTimeScaleAndPrice) {
  // A slowed clock of 0.5 goes back to 1, while a faster one of 2 is kept. Each pass has its own
  // MiniGame, so the second does not begin with a started run.
  for (float scale : {0.5f, 2.0f}) {
    MiniGame g;
    g.MakePools();
    g.gm->campaignMode = false;
    g.gm->normalGameMode = true;
    g.gm->revivePrice = 8;
    g.scene->time().timeScale = scale;
    g.gm->StartGame();
    EXPECT_TRUE(g.gm->started);
    EXPECT_FALSE(g.gm->lost);
    EXPECT_EQ(g.gm->revivePrice, 1);
    EXPECT_FLOAT_EQ(g.scene->time().timeScale, scale < 1 ? 1.0f : scale);
  }
}

// In the tutorial StartGame ends in the build phase and leaves started false, yet the revive price
// still goes back to 1.
TEST(RunStartTest, TutorialOpensTheBuildPhaseInstead) {
  MiniGame g;
  g.MakePools();
  g.gm->isTutorial = true;
  g.gm->revivePrice = 4;
  g.gm->buildPhaseCanvas = g.scene->CreateNode("buildPhaseCanvas");
  g.gm->buildPhaseCanvas->setActive(false);
  // Block 24 is parked first so that its move to the origin can be seen.
  g.gm->blocksPool[24]->setPosition({0, -100, 0});
  g.gm->StartGame();
  EXPECT_TRUE(g.gm->buildPhase);
  EXPECT_FALSE(g.gm->started);
  EXPECT_TRUE(g.gm->buildPhaseCanvas->activeSelf());
  EXPECT_EQ(g.gm->blocksPool[24]->position(), eng::Vec3(0, 0, 0));
  EXPECT_EQ(g.gm->revivePrice, 1);
}

}  // namespace
}  // namespace gametest
