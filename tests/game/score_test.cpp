// The score labels, the campaign bar and the sky colour of each phase.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/mini_scene.h"

namespace gametest {
namespace {

// Calls the manager's score rule directly, without running frames. The labels are wired by hand,
// and each test starts in normal mode outside the campaign.
class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    score = g.scene->CreateNode("score")->addComponent<eng::Label>();
    toBeat = g.scene->CreateNode("toBeat", &score->node())->addComponent<eng::Label>();
    g.gm->scoreText = score;
    g.gm->scoreToBeatText = toBeat;
    g.gm->campaignMode = false;
    g.gm->normalGameMode = true;
  }
  // The camera's y is the height that the score is taken from.
  void CameraAt(float y) { g.gm->camTransform->setPosition({0, y, -10}); }
  MiniGame g;
  eng::Label* score = nullptr;
  eng::Label* toBeat = nullptr;
};

struct ScoreCase {
  bool normal;
  int best;
  float camY;
  const char* score;
  const char* toBeat;
  bool newRecord;
};
// Takes the parameter through WithParamInterface because ScoreTest already derives from
// ::testing::Test; TestWithParam would add that base a second time.
class ScoreTextTest : public ScoreTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreTextTest, ShowsHeightAndDistanceToTheBest) {
  const ScoreCase& c = GetParam();
  g.gm->normalGameMode = c.normal;
  // Each mode has its own best. The unused one gets 999, so reading the wrong field shows: at
  // height 41 the distance would be 958 instead of 59.
  g.gm->bestScore = c.normal ? c.best : 999;
  g.gm->bestScore2 = c.normal ? 999 : c.best;
  CameraAt(c.camY);
  g.gm->UpdateScoreText();
  EXPECT_EQ(score->text, c.score);
  EXPECT_EQ(toBeat->text, c.toBeat);
  EXPECT_EQ(g.gm->newRecord, c.newRecord);
}

// Heights are cut to whole numbers: 41.9 shows 41, and 100 - 41 leaves 59. Drawing level is not a
// record, so 50.5 against 50 shows a distance of 0; only 51 sets the flag and empties the label.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreTextTest,
                         ::testing::Values(ScoreCase{true, 100, 41.9f, "41", "59", false},
                                           ScoreCase{true, 0, 0, "0", "0", false},
                                           ScoreCase{true, 0, 1, "1", "", true},
                                           ScoreCase{false, 50, 50.5f, "50", "0", false},
                                           ScoreCase{false, 50, 51, "51", "", true}));

TEST_F(ScoreTest, ARecordKeepsTheDistanceLabelEmpty) {
  g.gm->bestScore = 10;
  CameraAt(11);
  g.gm->UpdateScoreText();
  // A marker text shows whether the label is written at all. Without the standing record, height 5
  // against a best of 10 would put "5" here.
  toBeat->text = "stale";
  CameraAt(5);  // the best is still ahead by the numbers, but the record stands
  g.gm->UpdateScoreText();
  EXPECT_EQ(score->text, "5");
  EXPECT_EQ(toBeat->text, "stale");
}

TEST_F(ScoreTest, CampaignFillsTheBarOnly) {
  eng::Node* bar = g.scene->CreateNode("bar");
  auto* fill2 = g.scene->CreateNode("b2", bar)->addComponent<eng::Image>();
  auto* fill = g.scene->CreateNode("b1", bar)->addComponent<eng::Image>();
  g.gm->lvlProgressBar = fill;
  g.gm->lvlProgressBar2 = fill2;
  g.gm->campaignMode = true;
  // Campaign mode must leave the score label alone, so this text has to survive the update.
  score->text = "kept";
  CameraAt(150);
  g.gm->UpdateScoreText();
  EXPECT_FLOAT_EQ(fill->fillAmount, 0.5f);
  EXPECT_FLOAT_EQ(fill2->fillAmount, 0.5f);
  EXPECT_EQ(score->text, "kept");
  CameraAt(330);
  g.gm->UpdateScoreText();
  EXPECT_FLOAT_EQ(fill->fillAmount, 1);
}

struct ColourCase {
  int phase;
  bool black, custom;
  float red;  // the red component identifies the colour
};
class PhaseColourTest : public ::testing::TestWithParam<ColourCase> {};

// MiniGame's sky colours have a red of a tenth of their index, and the two overrides use 0.9 and
// 0.8, so red alone tells which colour was chosen.
TEST_P(PhaseColourTest, FollowsTheRule) {
  MiniGame g;
  g.gm->phase = GetParam().phase;
  g.gm->isBlackBG = GetParam().black;
  g.gm->isCustomBG = GetParam().custom;
  g.gm->blackColor = {0.9f, 0, 0, 1};
  g.gm->customColor = {0.8f, 0, 0, 1};
  EXPECT_FLOAT_EQ(g.gm->PhaseColor().r, GetParam().red);
}

// Phases past 5 stay on the last colour, 0.5. Black wins over custom when both are set, and either
// one replaces the 0.2 of phase 2.
INSTANTIATE_TEST_SUITE_P(Rule, PhaseColourTest,
                         ::testing::Values(ColourCase{1, false, false, 0.1f}, ColourCase{5, false, false, 0.5f},
                                           ColourCase{6, false, false, 0.5f}, ColourCase{40, false, false, 0.5f},
                                           ColourCase{2, true, true, 0.9f}, ColourCase{2, false, true, 0.8f}));

TEST(SkyFadeTest, FadesOverAboutAHundredFramesToThePhaseColour) {
  MiniGame g;
  g.scene->Frame(0);  // start-up, and its own routines
  // Start-up may leave routines of its own running, so the fade is counted relative to this
  // number.
  const size_t others = g.scene->runningRoutines();
  g.gm->phase = 3;
  g.camera->backgroundColor = {0, 0, 0, 1};
  g.gm->StartRoutine(g.gm->ChangeBackgroundColor());
  // A tenth of the way a step, one step a frame: 0.3 x (1 - 0.9^11) after ten frames.
  for (int i = 0; i < 10; ++i) g.scene->Frame(1.0f / 60);
  // Eleven steps, not ten, because StartRoutine runs the first one at once. That gives about
  // 0.206; one step fewer would give 0.195, just outside the tolerance.
  EXPECT_NEAR(g.camera->backgroundColor.r, 0.3f * (1 - std::pow(0.9f, 11.0f)), 0.01f);
  EXPECT_EQ(g.scene->runningRoutines(), others + 1);
  for (int i = 0; i < 100; ++i) g.scene->Frame(1.0f / 60);
  // At most, rather than equal, because a start-up routine may also have ended during these
  // frames.
  EXPECT_LE(g.scene->runningRoutines(), others);
  EXPECT_EQ(g.camera->backgroundColor, g.gm->bgColors[3]);
}

TEST(SkyFadeTest, AStormCutsTheFadeShortButTheColourStillLands) {
  MiniGame g;
  g.scene->Frame(0);  // start-up, and its own routines
  const size_t others = g.scene->runningRoutines();
  g.gm->phase = 2;
  g.camera->backgroundColor = {0, 0, 0, 1};
  g.gm->StartRoutine(g.gm->ChangeBackgroundColor());
  g.scene->Frame(1.0f / 60);
  // Set after one frame, so the storm interrupts a fade already under way. Four ordinary steps
  // would only bring red to about 0.07, so reaching 0.2 within two more frames means the fade
  // jumped to its target.
  g.gm->inStorm = true;
  g.scene->Frame(1.0f / 60);
  g.scene->Frame(1.0f / 60);
  EXPECT_EQ(g.camera->backgroundColor, g.gm->bgColors[2]);
  EXPECT_EQ(g.scene->runningRoutines(), others);
}

}  // namespace
}  // namespace gametest
