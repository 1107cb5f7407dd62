// A fresh install played through as a player would: consent, the menu, the build phase
// with two blocks moved, the tutorial run and on into an ordinary campaign run.
#include <gtest/gtest.h>

#include "tests/game/test_game.h"

namespace gametest {
namespace {

class FreshInstall : public TestGame {
 protected:
  void PrepareStore() override {}
  void Press(eng::Node* n) { ASSERT_EQ(world->ui->Press(*n), "") << n->name(); }
  eng::Vec2 ScreenOf(eng::Vec2 world) { return gm->cam->WorldToScreenPoint(eng::Vec3(world)); }
  void Drag(eng::Vec2 from, eng::Vec2 to) {
    scene().input().pointerPress(ScreenOf(from));
    Frame();
    scene().input().pointerMove(ScreenOf(to));
    Frame();
    scene().input().pointerRelease();
    Frame();
  }
};

TEST_F(FreshInstall, FromConsentThroughTheTutorialIntoARun) {
  // Consent.
  ASSERT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  Press(gm->confirmPolicyCanvas->child(4));
  Frame();
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_TRUE(GameManagerScr::Showing(gm->menuCanvas));
  EXPECT_EQ(fake.prefs.GetInt("plays"), 2);

  // The selected mode's button opens the build phase.
  ASSERT_TRUE(gm->isTutorial);
  Press(gm->campaignPlayBtn);
  ASSERT_TRUE(GameManagerScr::Showing(gm->buildPhaseCanvas));
  ASSERT_FALSE(gm->started);
  eng::Node* section = gm->blocksPool[24];
  ASSERT_EQ(section->position(), eng::Vec3(0, 0, 0));
  // Clear the right-hand side of the section.
  Drag({2, 0}, {-3, 0});
  Drag({2, 2}, {-3, 2});
  EXPECT_EQ(section->child(1)->position().xy(), eng::Vec2(-3, 0));
  EXPECT_EQ(section->child(3)->position().xy(), eng::Vec2(-3, 2));
  EXPECT_FALSE(gm->started) << "nothing climbs in the build phase";

  // Confirm: the arrangement is stored and the tutorial run starts.
  Press(gm->buildPhaseCanvas->child(2));
  EXPECT_EQ(fake.prefs.GetString("blocks"), "-2|0|-3|0|-1|2|-3|2");
  ASSERT_TRUE(gm->started);
  EXPECT_TRUE(GameManagerScr::Showing(gm->tutorialUI));

  // Steering right past one unit ends the tutorial.
  scene().input().setHorizontalExact(1);
  for (int i = 0; i < 120 && gm->isTutorial; ++i) Frame();
  ASSERT_FALSE(gm->isTutorial);
  EXPECT_EQ(fake.prefs.GetInt("tutorial"), 1);
  EXPECT_TRUE(GameManagerScr::Showing(gm->gameUICanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->tutorialUI));
  EXPECT_TRUE(GameManagerScr::Showing(gm->lvlProgressBarBG));

  // An ordinary run goes on.
  scene().input().setHorizontalExact(0);
  const float y = gm->camTransform->position().y;
  Frames(20);
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_GT(gm->camTransform->position().y, y);
  EXPECT_GT(gm->lvlProgressBar->fillAmount, 0);
}

// The tutorial asked for again (Settings) after a checkpoint raised the start: the build
// phase still shows the section's blocks on screen, at the bottom of the shaft.
TEST_F(FreshInstall, TheBuildPhaseAfterABoughtCheckpointShowsItsBlocks) {
  Press(gm->confirmPolicyCanvas->child(4));
  Frame();
  for (const char* mode : {"normal", "rain"}) {
    SCOPED_TRACE(mode);
    fake.prefs.SetInt("start", 40);
    fake.prefs.SetInt("start2", 40);
    gm->start = gm->start2 = 40;
    ASSERT_TRUE(Call("ResetTutorial"));
    const bool normal = std::string(mode) == "normal";
    for (int i = 0; i < 2 && !GameManagerScr::Showing(gm->buildPhaseCanvas); ++i)
      ASSERT_TRUE(Call(normal ? "PlayNormalGame" : "PlayNotNormalGame"));
    ASSERT_TRUE(GameManagerScr::Showing(gm->buildPhaseCanvas));
    Frame();
    const eng::Node* section = gm->blocksPool[24];
    ASSERT_FALSE(section->children().empty());
    for (const eng::Node* block : section->children()) {
      const eng::Vec2 at = ScreenOf({block->position().x, block->position().y});
      EXPECT_GE(at.x, 0);
      EXPECT_LE(at.x, scene().screenWidth());
      EXPECT_GE(at.y, 0) << block->name() << " above the screen";
      EXPECT_LE(at.y, scene().screenHeight()) << block->name() << " below the screen";
    }
    // Back to the menu for the other mode.
    scene().input().pressBack();
    Frame();
  }
}

}  // namespace
}  // namespace gametest
