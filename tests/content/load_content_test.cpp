// The shipped scene content loads into the real game and has what the game reaches by
// name and by child index: bound labels, panel children, the menu's first arrangement.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/physics.h"
#include "platform/ui/widgets.h"
#include "tests/game/test_game.h"

namespace {

// Ties the names and child indices the game code relies on to the nodes in the loaded scene. The
// fixture seeds the fake preferences, and the test bodies then read the pointers held by `gm` and
// compare them with what a walk through the node tree finds. Handler names are checked as text,
// because a button, slider or toggle refers to its action by string. Renaming a handler or moving
// a child in the content therefore needs the matching change here and in the game.
class ContentLoad : public gametest::TestGame {
 protected:
  // These two values belong to the starting state of every test in the fixture.
  // OnlyTheMenuShowsAtStart expects both confirmPolicyCanvas and tutorialUI to be hidden with them
  // in place.
  void PrepareStore() override {
    fake.prefs.SetBool("policy", true);
    fake.prefs.SetInt("tutorial", 1);
  }
  // A null node and a node without a Button both give null. A test that expects no button must
  // therefore first assert that the node exists, or a missing child would pass as well.
  static const eng::Button* ButtonOf(const eng::Node* n) { return n ? n->getComponent<eng::Button>() : nullptr; }
};

TEST_F(ContentLoad, EveryLabelTheGameWritesIsBound) {
  // Each label is paired with its member name, since a bare null pointer in a failure message
  // would not tell which one was left unbound.
  const std::vector<std::pair<const char*, eng::Label*>> labels = {
      {"leaveText", gm->leaveText}, {"restartText", gm->restartText}, {"reviveText", gm->reviveText},
      {"reviveText2", gm->reviveText2}, {"leaveText2", gm->leaveText2}, {"pausedText", gm->pausedText},
      {"continueText", gm->continueText}, {"newHighScoreText", gm->newHighScoreText},
      {"soundsText", gm->soundsText}, {"musicText", gm->musicText}, {"qualityText", gm->qualityText},
      {"settingsText", gm->settingsText}, {"continueBuildPhaseText", gm->continueBuildPhaseText},
      {"buildPhaseInfoText", gm->buildPhaseInfoText}, {"confirmGetRevivesText", gm->confirmGetRevivesText},
      {"invertControlsText", gm->invertControlsText}, {"touchControlsText", gm->touchControlsText},
      {"yesText", gm->yesText}, {"noText", gm->noText}, {"yesText3", gm->yesText3}, {"noText3", gm->noText3},
      {"quitGameText", gm->quitGameText}, {"logoutButtonText", gm->logoutButtonText},
      {"saveButtonText2", gm->saveButtonText2}, {"logoutButtonText2", gm->logoutButtonText2},
      {"loginButtonText2", gm->loginButtonText2}, {"submitText1", gm->submitText1},
      {"enterNickText", gm->enterNickText}, {"enterNickText2", gm->enterNickText2}, {"noNetText", gm->noNetText},
      {"waitText1", gm->waitText1}, {"waitText2", gm->waitText2}, {"buyText", gm->buyText},
      {"buyText2", gm->buyText2}, {"buyText3", gm->buyText3}, {"buyText4", gm->buyText4},
      {"buyText5", gm->buyText5}, {"checkpointInfoText", gm->checkpointInfoText}, {"yesText2", gm->yesText2},
      {"noText2", gm->noText2}, {"gpgWarningText", gm->gpgWarningText}, {"shopItemNameText", gm->shopItemNameText},
      {"scoreText", gm->scoreText}, {"menuHighscoreText", gm->menuHighscoreText},
      {"getRevivesText", gm->getRevivesText}, {"revivesText", gm->revivesText},
      {"revivePriceText", gm->revivePriceText}, {"leaderboardText", gm->leaderboardText},
      {"leaderboardErrorText", gm->leaderboardErrorText}, {"debugText", gm->debugText}};
  // A non-fatal check, so one run lists every unbound label instead of stopping at the first.
  for (const auto& [name, label] : labels) EXPECT_NE(label, nullptr) << name;
  ASSERT_NE(gm->scoreText, nullptr);
  ASSERT_NE(gm->scoreText->node().child(0), nullptr);
  // scoreToBeatText is not in the table above; it has to be the label on the first child of
  // scoreText, so reordering those children breaks it.
  EXPECT_EQ(gm->scoreToBeatText, gm->scoreText->node().child(0)->getComponent<eng::Label>());
  EXPECT_EQ(Text(gm->pausedText), "Paused");  // the language table reached the labels
}

TEST_F(ContentLoad, DeathScreenHasTheControlsAtTheirIndices) {
  eng::Node* dead = gm->deadCanvas;
  ASSERT_NE(dead, nullptr);
  ASSERT_NE(dead->child(1), nullptr);
  // The label may sit anywhere below child 1, as the search goes through its descendants.
  EXPECT_NE(dead->child(1)->getComponentInChildren<eng::Label>(), nullptr);
  // Fatal, because the next line reads through the pointer. It catches a missing child 4 as well
  // as a child 4 without a button.
  ASSERT_NE(ButtonOf(dead->child(4)), nullptr);
  EXPECT_EQ(ButtonOf(dead->child(4))->handler, "Revive");
  EXPECT_EQ(dead->child(4)->getComponentInChildren<eng::Label>(), gm->reviveText);
  // Needed for the check that follows: ButtonOf(nullptr) is also null, so without this a deleted
  // child 7 would look like a control with no button.
  ASSERT_NE(dead->child(7), nullptr);
  EXPECT_EQ(ButtonOf(dead->child(7)), nullptr) << "the control for a player who cannot pay does nothing";
  EXPECT_EQ(dead->child(7)->getComponentInChildren<eng::Label>(), gm->reviveText2);
  ASSERT_NE(ButtonOf(gm->openCheckpointInfoButton), nullptr);
  EXPECT_EQ(ButtonOf(gm->openCheckpointInfoButton)->handler, "OpenCheckpointInfo");
}

TEST_F(ContentLoad, SettingsWidgetsStandAtTheirIndices) {
  eng::Node* s = gm->settingsCanvas;
  ASSERT_NE(s, nullptr);
  // One expected slider: its place among the children of settingsCanvas, the handler it calls, its
  // range, and whether it snaps to whole numbers.
  struct SliderCase {
    size_t index;
    const char* handler;
    float lo, hi;
    bool whole;
  };
  for (const SliderCase& c : {SliderCase{1, "ChangeSoundVolume", 0, 100, false},
                              SliderCase{2, "ChangeMusicVolume", 0, 100, false},
                              SliderCase{12, "ChangeQuality", 1, 3, true}}) {
    // A missing child and a child without a Slider both end up as null, so the single assertion
    // below covers the two cases and names the index.
    auto* sl = s->child(c.index) ? s->child(c.index)->getComponent<eng::Slider>() : nullptr;
    ASSERT_NE(sl, nullptr) << "child " << c.index;
    EXPECT_EQ(sl->handler, c.handler);
    EXPECT_EQ(sl->minValue, c.lo);
    EXPECT_EQ(sl->maxValue, c.hi);
    // For ChangeQuality, whole numbers from 1 to 3 leave exactly three positions, while the two
    // volume sliders move freely between 0 and 100.
    EXPECT_EQ(sl->wholeNumbers, c.whole);
  }
  // Only the first entry spells out the pair type; the second brace list is converted to it.
  for (auto [index, handler] : {std::pair<size_t, const char*>{9, "SwitchInvertedControls"}, {10, "SwitchTouchControls"}}) {
    auto* t = s->child(index) ? s->child(index)->getComponent<eng::Toggle>() : nullptr;
    ASSERT_NE(t, nullptr) << "child " << index;
    EXPECT_EQ(t->handler, handler);
  }
}

TEST_F(ContentLoad, QuitDialogAndProgressBarHaveTheirFillImages) {
  eng::Node* q = gm->quitGameCanvas;
  ASSERT_NE(q, nullptr);
  // Indices 1 to 4 are used below without null checks of their own, so at least five children must
  // exist before going on.
  ASSERT_GE(q->childCount(), 5u);
  EXPECT_NE(q->child(1)->getComponent<eng::Image>(), nullptr);
  EXPECT_EQ(q->child(2)->getComponent<eng::Label>(), gm->quitGameText);
  // activeSelf is the node's own flag, so the question text has to be switched off itself and not
  // merely hidden by an inactive parent.
  EXPECT_FALSE(q->child(2)->activeSelf());
  for (auto [index, handler, label] : {std::tuple<size_t, const char*, eng::Label*>{3, "QuitGame", gm->yesText3},
                                       {4, "CancelQuitGame", gm->noText3}}) {
    eng::Node* a = q->child(index);
    // The answer's background image and button sit on the child itself, while its text is a
    // separate node below it. That lets the text stay off while the image is already there.
    ASSERT_NE(a->getComponent<eng::Image>(), nullptr) << index;
    ASSERT_NE(ButtonOf(a), nullptr) << index;
    EXPECT_EQ(ButtonOf(a)->handler, handler);
    ASSERT_NE(a->child(0), nullptr);
    EXPECT_EQ(a->child(0)->getComponent<eng::Label>(), label);
    EXPECT_FALSE(a->child(0)->activeSelf()) << "answers appear only once the dialog has filled in";
  }
  ASSERT_NE(gm->lvlProgressBarBG, nullptr);
  // The two fills are told apart only by index: child 0 is lvlProgressBar2 and child 2 is
  // lvlProgressBar. Swapping them in the content would swap the bars.
  EXPECT_EQ(gm->lvlProgressBar2, gm->lvlProgressBarBG->child(0)->getComponent<eng::Image>());
  EXPECT_EQ(gm->lvlProgressBar, gm->lvlProgressBarBG->child(2)->getComponent<eng::Image>());
  // Guards the comparison above, which would also hold if both the bound pointer and the looked-up
  // component were null.
  EXPECT_NE(gm->lvlProgressBar, nullptr);
}

TEST_F(ContentLoad, OnlyTheMenuShowsAtStart) {
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  // A panel added to the game that must be hidden at launch has to be added to this list by hand,
  // or nothing here notices it showing.
  for (eng::Node* p : {gm->gameUICanvas, gm->deadCanvas, gm->escCanvas, gm->selectLanguageCanvas, gm->settingsCanvas,
                       gm->confirmPolicyCanvas, gm->buildPhaseCanvas, gm->tutorialUI, gm->secCanvas,
                       gm->getRevivesCanvas, gm->testCanvas, gm->leaderboardCanvas, gm->afkCanvas,
                       gm->gpgWarningPanel2, gm->noTouchPanel, gm->gpgMenuPanel, gm->warningGPGLogin,
                       gm->quitGameCanvas, gm->enterNickPanel, gm->customizationCanvas, gm->buyCustomPanel,
                       gm->shopCanvas, gm->buyHelpLnPanel, gm->helpLnSettingsPanel, gm->buyBlackBgPanel,
                       gm->blackBgSettingsPanel, gm->buyCustomBgPanel, gm->customBgSettingsPanel,
                       gm->checkpointPanel, gm->achievementsPanel, gm->stormVisual3, gm->stormVisual4}) {
    // Fatal, since the failure message below calls name() on the node; an unbound panel ends the
    // test here.
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(GameManagerScr::Showing(p)) << p->name();
  }
}

TEST_F(ContentLoad, MenuStartsInTheCampaignArrangement) {
  // Position and scale are local to the button's parent, and `shown` is the button's own active
  // flag.
  struct Expect {
    eng::Node* button;
    const char* handler;
    float x, y, scale;
    bool shown;
  };
  // The expected positions come from the fields of `gm`, so the content must agree with the values
  // the game uses to move these buttons. The campaign button stands at x = 0 at one and a half
  // times the size. The other two share one spot at normal size, which works because only one of
  // them is active.
  for (const Expect& e : {Expect{gm->campaignPlayBtn, "PlayCampaignMode", 0, gm->normalPlayBtnYpos, 1.5f, true},
                          Expect{gm->normalPlayBtn, "PlayNormalGame", gm->playBtnXpos, gm->playBtnYoffset, 1, true},
                          Expect{gm->notNormalPlayBtn, "PlayNotNormalGame", gm->playBtnXpos, gm->playBtnYoffset, 1,
                                 false}}) {
    ASSERT_NE(e.button, nullptr);
    ASSERT_NE(ButtonOf(e.button), nullptr);
    EXPECT_EQ(ButtonOf(e.button)->handler, e.handler);
    // Compared exactly, without a tolerance: the content must hold the very same float as the
    // field in `gm`.
    EXPECT_EQ(e.button->localPosition().x, e.x) << e.handler;
    EXPECT_EQ(e.button->localPosition().y, e.y) << e.handler;
    EXPECT_EQ(e.button->localScale().x, e.scale) << e.handler;
    EXPECT_EQ(e.button->activeSelf(), e.shown) << e.handler;
  }
}

TEST_F(ContentLoad, BalloonCarriesItsStringAnchorAndCapsule) {
  ASSERT_NE(gm->balloonTransform, nullptr);
  // The holder is found by index, so child 2 of the balloon must stay the anchor. Being fatal,
  // this also covers the reads through the holder below.
  ASSERT_EQ(gm->balloonExtraHolderTransform, gm->balloonTransform->child(2));
  // Local to the balloon: any y from about -0.60 to -0.50 is accepted.
  EXPECT_NEAR(gm->balloonExtraHolderTransform->localPosition().y, -0.55f, 0.05f);
  auto* cap = gm->balloonTransform->getComponent<eng::Collider>();
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->shape, eng::Collider::Shape::Capsule);
  EXPECT_FALSE(cap->isTrigger);
  ASSERT_NE(gm->balloonExtraTransform, nullptr);
  // World positions this time, so the string must hang half a unit under its holder wherever the
  // balloon is. With the holder at y = 2, the string has to be at 1.5.
  EXPECT_NEAR(gm->balloonExtraTransform->position().y, gm->balloonExtraHolderTransform->position().y - 0.5f, 1e-4f);
  // The walls are drawn only: a collider there would block every rain drop.
  gm->wallsTransform->scene().ForEachNode([&](eng::Node& n) {
    // Climbs from each visited node to its root and checks the node if the walls are on the way.
    // The climb starts at the node itself, so the walls' own node is checked too.
    for (eng::Node* p = &n; p; p = p->parent())
      if (p == gm->wallsTransform) {
        EXPECT_EQ(n.getComponent<eng::Collider>(), nullptr) << n.name();
      }
  });
}

}  // namespace
