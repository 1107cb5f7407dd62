// The back key on the real game: the topmost open panel closes first, the quit dialog
// opens in the menu and a fast second press quits, and in a run the key pauses, leaves,
// restarts a crashed run or abandons the tutorial.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/game/test_game.h"
#include "ui/strings.h"

namespace gametest {
namespace {

class BackGame : public TestGame {
 protected:
  // The language and the tutorial flag are set after the base set-up so that these values hold.
  // Tests about the tutorial switch the flag on again themselves.
  void SetUp() override {
    TestGame::SetUp();
    Strings::ChangeLanguage("EN");
    gm->isTutorial = false;
    Frames(20);  // well past the double-press window of the first frames
  }
  // The back key goes down in the next frame.
  void Back() {
    scene().input().pressBack();
    Frame();
  }
  // Children of the quit dialog by index: 3 is the Yes button and 4 the No button. Child 2 and the
  // first child of each button are hidden until the opening reaches them.
  eng::Node* Quit(size_t i) { return gm->quitGameCanvas->child(i); }
  // The child must have an Image, as 1, 3 and 4 do; there is no check for null.
  float Fill(size_t i) { return Quit(i)->getComponent<eng::Image>()->fillAmount; }
  // Counts every click since the game was created, so a test compares two readings.
  long Clicks() const {
    const auto& log = fake.audio->playLog();
    return std::count(log.begin(), log.end(), std::string("click"));
  }
  void StartNormalRun() {
    // The first press may only select normal mode, and the second then starts the run. The loop
    // stops as soon as the run has started, so no press reaches a running game.
    for (int i = 0; i < 2 && !gm->started; ++i) ASSERT_TRUE(Call("PlayNormalGame"));
    ASSERT_TRUE(gm->started);
  }
};

// ---- one panel above another: the upper one closes ----

using Panel = eng::Node* GameManagerScr::*;

struct PanelCase {
  const char* name;
  Panel panel;
};

class BackPanelTest : public BackGame, public ::testing::WithParamInterface<PanelCase> {};

// The settings are opened underneath each panel. One press may close only the upper of the two,
// and it may neither open the quit dialog nor quit the game.
TEST_P(BackPanelTest, ClosesThisPanelBeforeTheSettings) {
  eng::Node* panel = gm->*GetParam().panel;
  ASSERT_NE(panel, nullptr) << GetParam().name;
  gm->settingsCanvas->setActive(true);
  panel->setActive(true);
  Back();
  EXPECT_FALSE(GameManagerScr::Showing(panel)) << GetParam().name;
  EXPECT_TRUE(GameManagerScr::Showing(gm->settingsCanvas)) << GetParam().name;
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas)) << GetParam().name;
  EXPECT_FALSE(fake.device.quitRequested()) << GetParam().name;
}

#define PANEL(field) PanelCase{#field, &GameManagerScr::field}
// The quit dialog is a row too: closing it with a single late press does not count as quitting.
// The tests get numbers for names, so the checks print the field's name.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackPanelTest,
    ::testing::Values(PANEL(quitGameCanvas), PANEL(leaderboardCanvas), PANEL(warningGPGLogin),
                      PANEL(gpgWarningPanel2), PANEL(gpgMenuPanel), PANEL(customizationCanvas),
                      PANEL(buyCustomPanel), PANEL(buyCustomBgPanel), PANEL(customBgSettingsPanel),
                      PANEL(buyBlackBgPanel), PANEL(blackBgSettingsPanel), PANEL(buyHelpLnPanel),
                      PANEL(helpLnSettingsPanel), PANEL(shopCanvas), PANEL(enterNickPanel),
                      PANEL(getRevivesCanvas), PANEL(checkpointPanel), PANEL(secCanvas),
                      PANEL(selectLanguageCanvas)));
#undef PANEL

struct RevivesLabelCase {
  const char* name;
  Panel panel;
  bool labelBack;  // the revives label is shown again when the panel closes
};

class BackRevivesLabelTest : public BackGame, public ::testing::WithParamInterface<RevivesLabelCase> {};

TEST_P(BackRevivesLabelTest, OnlyTheOptionSettingsAndTheNicknameBringTheLabelBack) {
  const RevivesLabelCase& c = GetParam();
  eng::Node* label = &gm->revivesText->node();
  eng::Node* panel = gm->*c.panel;
  // Hidden first, so a label that shows afterwards was brought back by closing the panel.
  label->setActive(false);
  panel->setActive(true);
  Back();
  EXPECT_FALSE(GameManagerScr::Showing(panel)) << c.name;
  EXPECT_EQ(GameManagerScr::Showing(label), c.labelBack) << c.name;
}

// These names contain spaces, which GoogleTest does not accept in test names, so they appear in
// the failure messages only.
INSTANTIATE_TEST_SUITE_P(
    Rows, BackRevivesLabelTest,
    ::testing::Values(RevivesLabelCase{"black background settings", &GameManagerScr::blackBgSettingsPanel, true},
                      RevivesLabelCase{"guidance line settings", &GameManagerScr::helpLnSettingsPanel, true},
                      RevivesLabelCase{"nickname entry", &GameManagerScr::enterNickPanel, true},
                      RevivesLabelCase{"black background purchase", &GameManagerScr::buyBlackBgPanel, false},
                      RevivesLabelCase{"guidance line purchase", &GameManagerScr::buyHelpLnPanel, false}));

TEST_F(BackGame, SettingsAboveTheMenuCloseWithoutTheQuitDialog) {
  ASSERT_TRUE(Call("OpenSettings"));
  Back();
  EXPECT_FALSE(GameManagerScr::Showing(gm->settingsCanvas));
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
}

TEST_F(BackGame, WaitingOverlayBlocksTheKey) {
  ASSERT_TRUE(Call("OpenSettings"));
  gm->afkCanvas->setActive(true);
  // Two presses in consecutive frames would quit from the menu. Under the overlay they neither
  // close the settings nor count as a double press.
  Back();
  Back();
  EXPECT_TRUE(GameManagerScr::Showing(gm->settingsCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
}

TEST_F(BackGame, ConsentPanelQuits) {
  gm->confirmPolicyCanvas->setActive(true);
  Back();
  EXPECT_TRUE(fake.device.quitRequested());
}

// ---- the quit dialog ----

TEST_F(BackGame, MenuOpensTheDialogStepByStep) {
  Back();
  EXPECT_TRUE(GameManagerScr::Showing(gm->quitGameCanvas));
  EXPECT_TRUE(gm->openingQuitGameCanvas);
  EXPECT_FALSE(GameManagerScr::Showing(Quit(2)));
  // Far enough for child 2 to show but not yet for the content of the Yes button, which proves
  // that the parts appear one after another.
  Frames(14);  // one 0.01 s real-time step a frame
  EXPECT_TRUE(GameManagerScr::Showing(Quit(2)));
  EXPECT_FALSE(GameManagerScr::Showing(Quit(3)->child(0)));
  Frames(40);
  EXPECT_FLOAT_EQ(Fill(1), 1);
  EXPECT_FLOAT_EQ(Fill(3), 1);
  EXPECT_FLOAT_EQ(Fill(4), 1);
  EXPECT_TRUE(GameManagerScr::Showing(Quit(3)->child(0)));
  EXPECT_TRUE(GameManagerScr::Showing(Quit(4)->child(0)));
  // Cleared at the end of the animation; from here on a press closes the dialog instead of being
  // ignored.
  EXPECT_FALSE(gm->openingQuitGameCanvas);
  EXPECT_FALSE(fake.device.quitRequested());

  // Open: the next press closes it and resets it for the next time.
  Back();
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
  // The fills and hidden children have to go back to their starting state, or the next opening
  // would begin with a finished dialog.
  EXPECT_FLOAT_EQ(Fill(1), 0);
  EXPECT_FLOAT_EQ(Fill(3), 0);
  EXPECT_FALSE(Quit(2)->activeSelf());
  EXPECT_FALSE(Quit(4)->child(0)->activeSelf());
  EXPECT_FALSE(fake.device.quitRequested());
}

TEST_F(BackGame, SecondPressWithinTheWindowQuits) {
  Back();
  Frames(5);  // 0.1 s
  // At 0.02 s a frame this press comes about 0.12 s after the first, inside the window of 0.18 s.
  Back();
  EXPECT_TRUE(fake.device.quitRequested());
}

TEST_F(BackGame, LatePressWhileOpeningLeavesTheDialogOpen) {
  Back();
  Frames(12);  // past 0.18 s, the dialog still animating
  ASSERT_TRUE(gm->openingQuitGameCanvas);
  // Too late for a double press and too early to close, so this press does nothing. The frames
  // that follow show that it did not stop the animation either.
  Back();
  EXPECT_TRUE(GameManagerScr::Showing(gm->quitGameCanvas));
  EXPECT_FALSE(fake.device.quitRequested());
  Frames(40);
  EXPECT_TRUE(GameManagerScr::Showing(Quit(3)->child(0)));
}

TEST_F(BackGame, NoAnswerClosesTheDialog) {
  Back();
  // 60 frames are 1.2 s, long enough for the dialog to finish opening, so the button's answer
  // counts.
  Frames(60);
  ASSERT_EQ(world->ui->Press(*Quit(4)), "");
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
  EXPECT_FALSE(fake.device.quitRequested());
}

TEST_F(BackGame, NoRightAfterTheOpeningPressNeverQuits) {
  Back();
  Frames(5);  // 0.1 s: within the window of the press that opened the dialog
  // The press itself goes through, but a button must not be taken for the second back press even
  // though the time would fit.
  EXPECT_EQ(world->ui->Press(*Quit(4)), "");
  EXPECT_FALSE(fake.device.quitRequested());
  // The dialog was still opening, so it stays; a later "No" closes it.
  Frames(60);
  EXPECT_EQ(world->ui->Press(*Quit(4)), "");
  EXPECT_FALSE(GameManagerScr::Showing(gm->quitGameCanvas));
  EXPECT_FALSE(fake.device.quitRequested());
}

TEST_F(BackGame, YesAnswerQuits) {
  Back();
  Frames(60);
  ASSERT_EQ(world->ui->Press(*Quit(3)), "");
  EXPECT_TRUE(fake.device.quitRequested());
}

// ---- in the game ----

TEST_F(BackGame, InARunPausesThenAFastSecondPressLeaves) {
  StartNormalRun();
  Frames(20);
  // Paused means neither started nor lost, with the menu still closed.
  Back();
  EXPECT_FALSE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_FALSE(GameManagerScr::Showing(gm->menuCanvas));
  Frames(5);
  Back();
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
}

TEST_F(BackGame, PausedRunResumesOnASlowSecondPress) {
  StartNormalRun();
  Frames(20);
  Back();
  ASSERT_FALSE(gm->started);
  // 20 frames are 0.4 s, past the double-press window, so the next press resumes the run instead
  // of leaving it.
  Frames(20);
  Back();
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(GameManagerScr::Showing(gm->menuCanvas));
}

TEST_F(BackGame, DeathScreenRestartsWithAClick) {
  StartNormalRun();
  Frames(20);
  ASSERT_TRUE(Call("GameOver", true));
  ASSERT_TRUE(gm->lost);
  Frames(20);
  // Read after the crash, so that only sounds of the restart enter the difference.
  const long clicks = Clicks();
  Back();
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_EQ(Clicks(), clicks + 1);
}

TEST_F(BackGame, DeathScreenFastSecondPressLeavesInsteadOfPausing) {
  StartNormalRun();
  Frames(20);
  ASSERT_TRUE(Call("GameOver", true));
  Frames(20);
  Back();  // restarts and counts for the double press
  ASSERT_TRUE(gm->started);
  ASSERT_FALSE(gm->lost);
  // About 0.08 s up to the next press. The run is going again by then, and without the double
  // press the key would only pause it.
  Frames(3);
  Back();
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->escCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->deadCanvas));
}

TEST_F(BackGame, BuildPhaseGoesBackToTheMenuStillPending) {
  gm->isTutorial = true;
  ASSERT_TRUE(Call("PlayCampaignMode"));
  ASSERT_TRUE(GameManagerScr::Showing(gm->buildPhaseCanvas));
  // A block is held when the key goes down.
  const eng::Vec3 held = gm->blocksPool[24]->child(0)->position();
  // The pointer works in screen coordinates, so the block's place in the world is converted
  // through the camera first.
  scene().input().pointerPress(gm->cam->WorldToScreenPoint(held));
  Frame();
  ASSERT_NE(gm->selectedBlock, nullptr);
  // Leaving has to let go of the held block and hide the grid, or both would linger over the menu.
  Back();
  Frame();
  EXPECT_EQ(gm->selectedBlock, nullptr);
  EXPECT_FALSE(GameManagerScr::Showing(scene().Find("BuildGrid")));
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->buildPhaseCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->tutorialUI));
  EXPECT_FALSE(gm->started);
  EXPECT_TRUE(gm->isTutorial);
  // The unfinished layout is not stored, and the tutorial flag stays on. Choosing the mode again
  // therefore opens the build phase once more.
  EXPECT_FALSE(fake.prefs.HasKey("blocks"));
  ASSERT_TRUE(Call("PlayCampaignMode"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->buildPhaseCanvas));
}

TEST_F(BackGame, TutorialRunGoesBackToTheMenu) {
  gm->isTutorial = true;
  ASSERT_TRUE(Call("PlayCampaignMode"));
  // Ends the build phase and moves on to the tutorial run, so the key is tested there and not on
  // the build screen.
  ASSERT_TRUE(Call("EndBuildPhase"));
  Frames(10);
  Back();
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->tutorialUI));
  EXPECT_FALSE(gm->started);
  // Leaving early does not count as finishing, so the tutorial is still due next time.
  EXPECT_TRUE(gm->isTutorial);
}

}  // namespace
}  // namespace gametest
