// The build phase: picking and dragging blocks on the grid (a hand-built section under
// a camera whose pixels map exactly onto world units), the stored layout text both
// ways, and the build phase and tutorial of the real game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/mini_scene.h"
#include "tests/game/test_game.h"

namespace gametest {
namespace {

// ---- dragging on the grid ----

// A 100 x 100 screen over the world square -5..5: screen x 75 is world x 2.5 exactly.
class DragTest : public ::testing::Test {
 protected:
  // Only slot 24 of the pool holds a section; the other 105 stay null. The three blocks become
  // children 0, 1 and 2 in the order listed, and the tests below address them by that index.
  void SetUp() override {
    g.scene->SetScreenSize(100, 100);
    g.camera->orthographicSize = 5;
    g.gm->blocksPool.assign(106, nullptr);
    section = g.scene->CreateNode("section24");
    g.gm->blocksPool[24] = section;
    for (eng::Vec2 p : {eng::Vec2(-3, 1), eng::Vec2(3, 0), eng::Vec2(0, 2)}) Block(p);
    g.gm->buildPhase = true;
    g.gm->buildPhaseCanvas = g.scene->CreateNode("buildPhaseCanvas");
  }
  // The new block becomes the section's last child, which decides both its place in the layout
  // text and which block wins when two share a cell.
  eng::Node* Block(eng::Vec2 at) {
    eng::Node* b = g.scene->CreateNode("block" + std::to_string(section->childCount()), section);
    b->setLocalPosition(eng::Vec3(at));
    return b;
  }
  // Inverse of the camera mapping: pixels run 0 to 100 over 10 world units, and screen y grows
  // downwards. World (0, 2) becomes pixel (50, 30).
  static eng::Vec2 Screen(eng::Vec2 world) { return {(world.x / 5 + 1) * 50, (1 - world.y / 5) * 50}; }
  // One input frame followed by one drag step, called directly rather than through the game's own
  // loop. The helpers below queue a single pointer event and then step, so each call stands for
  // one frame.
  void Step() {
    g.scene->input().BeginFrame(1.0f / 60);
    g.gm->BuildPhaseDragStep();
  }
  // Takes pixels, unlike Move, so a case can press exactly on a rounding boundary or beside a
  // cell's centre.
  void Down(eng::Vec2 screen) {
    g.scene->input().pointerPress(screen);
    Step();
  }
  void Move(eng::Vec2 world) {
    g.scene->input().pointerMove(Screen(world));
    Step();
  }
  void Up() {
    g.scene->input().pointerRelease();
    Step();
  }
  // World x and y in child order, the same order the expected lists and the stored text use.
  std::vector<eng::Vec2> Positions() const {
    std::vector<eng::Vec2> out;
    for (const eng::Node* c : section->children()) out.push_back(c->position().xy());
    return out;
  }

  MiniGame g;
  eng::Node* section = nullptr;
};

struct DragCase {
  const char* name;
  eng::Vec2 downScreen;  // where the finger goes down, in pixels
  eng::Vec2 dragTo;      // where it is dragged, in world units
  int picked;            // child index selected by the press, -1 for none
  std::vector<eng::Vec2> after;
};

class DragCaseTest : public DragTest, public ::testing::WithParamInterface<DragCase> {};

// A refused target leaves the block where it was; it is not clamped to the nearest allowed cell.
// Releasing clears the selection whether or not the block moved.
TEST_P(DragCaseTest, MovesOnlyOntoFreeCellsOfTheGrid) {
  const DragCase& c = GetParam();
  Down(c.downScreen);
  EXPECT_EQ(g.gm->selectedBlock, c.picked < 0 ? nullptr : section->child(static_cast<size_t>(c.picked))) << c.name;
  Move(c.dragTo);
  EXPECT_EQ(Positions(), c.after) << c.name;
  Up();
  EXPECT_EQ(g.gm->selectedBlock, nullptr) << c.name;
}

// Repeats the positions SetUp gives the three blocks, in the same order; the two lists have to
// change together.
const std::vector<eng::Vec2> kStart = {{-3, 1}, {3, 0}, {0, 2}};

// Pixel x 75 is world 2.5 and must round away from zero to 3 to hit the block at (3, 0); rounding
// halves to even would give 2 and miss. Likewise pixel (25, 40) is (-2.5, 1) and takes the block
// at (-3, 1). Pixel (82, 47) is (3.2, 0.3), again cell (3, 0). The refused targets lie one step
// outside x -3..3 and y 0..2, or on the cell of child 2.
INSTANTIATE_TEST_SUITE_P(
    Cells, DragCaseTest,
    ::testing::Values(
        DragCase{"2.5 rounds up to 3", {75, 50}, {1, 1}, 1, {{-3, 1}, {1, 1}, {0, 2}}},
        DragCase{"-2.5 rounds down to -3", {25, 40}, {-1, 0}, 0, {{-1, 0}, {3, 0}, {0, 2}}},
        DragCase{"a tap near a cell takes it", {82, 47}, {-2, 2}, 1, {{-3, 1}, {-2, 2}, {0, 2}}},
        DragCase{"above the grid", {75, 50}, {3, 3}, 1, kStart},
        DragCase{"below the grid", {75, 50}, {3, -1}, 1, kStart},
        DragCase{"right of the shaft", {75, 50}, {4, 0}, 1, kStart},
        DragCase{"left of the shaft", {25, 40}, {-4, 1}, 0, kStart},
        DragCase{"onto another block", {75, 50}, {0, 2}, 1, kStart},
        DragCase{"a tap on an empty cell holds nothing", {50, 50}, {1, 1}, -1, kStart}));

// The held block sits on whole cells, not under the finger: (1.4, 1.3) rounds to (1, 1) and (2.2,
// 0.6) to (2, 1).
TEST_F(DragTest, BlockJumpsCellToCellWhileHeld) {
  Down(Screen({0, 2}));
  Move({1, 2});
  Move({1.4f, 1.3f});
  EXPECT_EQ(section->child(2)->position(), eng::Vec3(1, 1, 0));
  Move({2.2f, 0.6f});
  EXPECT_EQ(section->child(2)->position(), eng::Vec3(2, 1, 0));
}

// Two blocks share (3, 0) here, and the one later in child order is picked.
TEST_F(DragTest, LastBlockOnTheCellIsTaken) {
  eng::Node* late = Block({3, 0});
  Down({75, 50});
  EXPECT_EQ(g.gm->selectedBlock, late);
}

TEST_F(DragTest, TapDownAndUpInOneFrameHoldsNothing) {
  g.scene->input().pointerPress({75, 50});
  g.scene->input().pointerRelease();
  Step();
  EXPECT_EQ(g.gm->selectedBlock, nullptr);
  // The pointer now goes down on an empty cell and stays down. A selection left over from the tap
  // would follow it to (1, 1), which is free, and show up in the positions.
  g.scene->input().pointerPress(Screen({0, 0}));
  Step();
  Move({1, 1});
  EXPECT_EQ(Positions(), kStart);
}

TEST_F(DragTest, NothingMovesOnceTheBuildPhaseHasEnded) {
  g.gm->buildPhase = false;
  Down({75, 50});
  EXPECT_EQ(g.gm->selectedBlock, nullptr);
  Move({1, 1});
  EXPECT_EQ(Positions(), kStart);
}

TEST_F(DragTest, RunFlagsLeftByAnEarlierRunDoNotStopIt) {
  // The menu after a run was left: started stays set, with lost.
  g.gm->started = true;
  g.gm->lost = true;
  Down({75, 50});
  EXPECT_EQ(g.gm->selectedBlock, section->child(1));
  Move({1, 1});
  EXPECT_EQ(section->child(1)->position().xy(), eng::Vec2(1, 1));
}

// buildPhase stays true here, so the drag step has to look at the canvas as well. The block is let
// go before the move is applied: it remains on (3, 0) although (1, 1) is free.
TEST_F(DragTest, HeldBlockIsLetGoWhenThePanelCloses) {
  Down({75, 50});
  ASSERT_EQ(g.gm->selectedBlock, section->child(1));
  g.gm->buildPhaseCanvas->setActive(false);  // the back key left the build phase
  Move({1, 1});
  EXPECT_EQ(g.gm->selectedBlock, nullptr);
  EXPECT_EQ(Positions(), kStart);
}

// ---- the layout text ----

class LayoutTest : public DragTest {
 protected:
  // Places blocks directly, past the drag rules, so fractions are possible. The section needs at
  // least as many children as there are positions.
  void SetPositions(const std::vector<eng::Vec2>& ps) {
    for (size_t i = 0; i < ps.size(); ++i) section->child(i)->setLocalPosition(eng::Vec3(ps[i]));
  }
};

struct WriteCase {
  std::vector<eng::Vec2> positions;
  const char* text;
};

class LayoutWriteTest : public LayoutTest, public ::testing::WithParamInterface<WriteCase> {};

// The text is x|y for each child, joined by the same bar, with none at the end.
TEST_P(LayoutWriteTest, EndBuildPhaseStoresEveryBlockInChildOrder) {
  SetPositions(GetParam().positions);
  g.gm->EndBuildPhase();
  EXPECT_EQ(g.fake.prefs.GetString("blocks"), GetParam().text);
}

// Negative zero is written as plain 0, and fractions are kept rather than rounded. Reading accepts
// integers only, so a stored 2.5 would come back as 0.
INSTANTIATE_TEST_SUITE_P(Texts, LayoutWriteTest,
                         ::testing::Values(WriteCase{{{-1, 0}, {2, 1}, {0, 2}}, "-1|0|2|1|0|2"},
                                           WriteCase{{{-3, 1}, {3, 0}, {0, 2}}, "-3|1|3|0|0|2"},
                                           WriteCase{{{-0.0f, 0}, {2.5f, 1}, {-3, -0.25f}}, "0|0|2.5|1|-3|-0.25"}));

// A section without children still writes the key. That differs from having no key at all, in
// which case LoadBlocks removes the tutorial key.
TEST_F(LayoutTest, EmptySectionStoresTheEmptyText) {
  eng::Node* empty = g.scene->CreateNode("empty");
  g.gm->blocksPool[24] = empty;
  g.gm->EndBuildPhase();
  EXPECT_TRUE(g.fake.prefs.HasKey("blocks"));
  EXPECT_EQ(g.fake.prefs.GetString("blocks"), "");
  g.gm->LoadBlocks();  // and reads back without touching anything
  EXPECT_EQ(empty->childCount(), 0u);
}

TEST_F(LayoutTest, WrittenLayoutReadsBack) {
  SetPositions({{-2, 2}, {1, 0}, {-3, 1}});
  g.gm->EndBuildPhase();
  // Moves the blocks away from what was stored, so the final positions can only come from the
  // text.
  SetPositions(kStart);
  g.gm->LoadBlocks();
  EXPECT_EQ(Positions(), (std::vector<eng::Vec2>{{-2, 2}, {1, 0}, {-3, 1}}));
}

struct ReadCase {
  const char* name;
  const char* text;
  std::vector<eng::Vec2> after;
};

class LayoutReadTest : public LayoutTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LayoutReadTest, PlacesWhatParsesAndIgnoresTheRest) {
  g.fake.prefs.SetString("blocks", GetParam().text);
  g.gm->LoadBlocks();
  EXPECT_EQ(Positions(), GetParam().after) << GetParam().name;
}

// In "1|2|3" the 3 has no partner, so child 1 keeps (3, 0). "1.5|x|2|" splits into four fields,
// the last one empty, giving (0, 0) and (2, 0). The out of range values lie one past each end of a
// 32-bit int. Pairs beyond the third find no block and are dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, LayoutReadTest,
    ::testing::Values(
        ReadCase{"three pairs", "-1|0|2|1|0|2", {{-1, 0}, {2, 1}, {0, 2}}},
        ReadCase{"a lone final value", "1|2|3", {{1, 2}, {3, 0}, {0, 2}}},
        ReadCase{"signs and white space", " +2 |\t-1\n|  0|1", {{2, -1}, {0, 1}, {0, 2}}},
        ReadCase{"not integers read as 0", "1.5|x|2|", {{0, 0}, {2, 0}, {0, 2}}},
        ReadCase{"out of range reads as 0", "2147483648|-2147483649", {{0, 0}, {3, 0}, {0, 2}}},
        ReadCase{"more pairs than blocks", "1|1|2|2|-1|1|3|2|-3|0", {{1, 1}, {2, 2}, {-1, 1}}},
        ReadCase{"one value only", "2", kStart},
        ReadCase{"the empty text", "", kStart}));

TEST_F(LayoutTest, WithoutLayoutTheTutorialKeyGoes) {
  g.fake.prefs.SetInt("tutorial", 1);
  g.gm->LoadBlocks();
  EXPECT_FALSE(g.fake.prefs.HasKey("tutorial"));
  EXPECT_EQ(Positions(), kStart);
}

// ---- the real game: build phase, tutorial, reset ----

class TutorialGame : public TestGame {
 protected:
  // Setting isTutorial is what makes the play button lead to the build phase instead of straight
  // into a run.
  void OpenBuildPhase() {
    gm->isTutorial = true;
    ASSERT_TRUE(Call("PlayCampaignMode"));  // campaign is selected at first launch
    ASSERT_TRUE(gm->buildPhase);
    ASSERT_TRUE(GameManagerScr::Showing(gm->buildPhaseCanvas));
    ASSERT_FALSE(gm->started);
  }
  eng::Vec2 ScreenOf(eng::Vec2 world) { return gm->cam->WorldToScreenPoint(eng::Vec3(world)); }
  eng::Node* Grid() { return scene().Find("BuildGrid"); }
};

// The grid node exists from the start and is merely hidden, so finding it must work while it is
// inactive. Its "picked" marker follows the held block's cell, not the raw pointer.
TEST_F(TutorialGame, GridShowsWhileABlockIsHeld) {
  OpenBuildPhase();
  eng::Node* block = gm->blocksPool[24]->child(0);
  const eng::Vec2 at = block->position().xy();
  ASSERT_NE(Grid(), nullptr);
  EXPECT_FALSE(GameManagerScr::Showing(Grid()));
  scene().input().pointerPress(ScreenOf(at));
  Frame();
  ASSERT_EQ(gm->selectedBlock, block);
  EXPECT_TRUE(GameManagerScr::Showing(Grid()));
  eng::Node* picked = Grid()->find("picked");
  EXPECT_EQ(picked->position().xy(), at);
  scene().input().pointerMove(ScreenOf({0, 1}));
  Frame();
  EXPECT_EQ(block->position().xy(), eng::Vec2(0, 1));
  EXPECT_EQ(picked->position().xy(), eng::Vec2(0, 1));
  scene().input().pointerRelease();
  Frame();
  EXPECT_FALSE(GameManagerScr::Showing(Grid()));
}

TEST_F(TutorialGame, ConfirmingStartsTheTutorialRunAndEndsDragging) {
  OpenBuildPhase();
  // A value other than 1, so the check below proves that EndBuildPhase restores normal speed.
  scene().time().timeScale = 0.5f;
  ASSERT_TRUE(Call("EndBuildPhase"));
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_TRUE(GameManagerScr::Showing(gm->tutorialUI));
  EXPECT_FALSE(GameManagerScr::Showing(gm->buildPhaseCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->gameUICanvas));
  EXPECT_FLOAT_EQ(scene().time().timeScale, 1);
  // The scene's own arrangement, unchanged.
  EXPECT_EQ(fake.prefs.GetString("blocks"), "-2|0|2|0|-1|2|2|2");
  // A press on a block of the section no longer picks it up.
  eng::Node* block = gm->blocksPool[24]->child(1);
  scene().input().pointerPress(ScreenOf(block->position().xy()));
  Frame();
  EXPECT_EQ(gm->selectedBlock, nullptr);
}

struct TutorialEndCase {
  float x;
  bool ends;
};

class TutorialEndTest : public TutorialGame, public ::testing::WithParamInterface<TutorialEndCase> {};

// The limit is strict and counts both ways: at exactly 1 or -1 the tutorial goes on, at 1.01 or
// -1.01 it ends. Ending stores the key and swaps the tutorial UI for the game UI while the run
// itself continues.
TEST_P(TutorialEndTest, EndsOnlyBeyondOneUnit) {
  OpenBuildPhase();
  ASSERT_TRUE(Call("EndBuildPhase"));
  // The height is kept, so the sideways distance alone differs between the cases.
  gm->balloonTransform->setLocalPosition({GetParam().x, gm->balloonTransform->localPosition().y, 0});
  Frames(3);
  EXPECT_EQ(gm->isTutorial, !GetParam().ends) << GetParam().x;
  EXPECT_EQ(fake.prefs.HasKey("tutorial"), GetParam().ends) << GetParam().x;
  EXPECT_EQ(GameManagerScr::Showing(gm->tutorialUI), !GetParam().ends) << GetParam().x;
  EXPECT_EQ(GameManagerScr::Showing(gm->gameUICanvas), GetParam().ends) << GetParam().x;
  EXPECT_TRUE(gm->started);
}

INSTANTIATE_TEST_SUITE_P(Sideways, TutorialEndTest,
                         ::testing::Values(TutorialEndCase{-1, false}, TutorialEndCase{1, false},
                                           TutorialEndCase{-1.01f, true}, TutorialEndCase{1.01f, true}));

// EndTutorial is called directly, with no frame run afterwards, so the checks see the UI just as
// that call leaves it.
TEST_F(TutorialGame, CampaignTutorialEndShowsTheEmptyProgressBar) {
  OpenBuildPhase();
  ASSERT_TRUE(Call("EndBuildPhase"));
  ASSERT_TRUE(Call("EndTutorial"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->lvlProgressBarBG));
  EXPECT_EQ(Text(gm->scoreText), "");
  EXPECT_EQ(fake.prefs.GetInt("tutorial"), 1);
}

// Both keys are needed: a tutorial key without a layout would be removed on loading. The layout
// differs from the scene's own, so child 1 at (3, 0) instead of (2, 0) shows that it was read.
class DoneTutorialGame : public TutorialGame {
 protected:
  void PrepareStore() override {
    TestGame::PrepareStore();
    fake.prefs.SetInt("tutorial", 1);
    fake.prefs.SetString("blocks", "-3|0|3|0|-3|2|3|2");
  }
};

TEST_F(DoneTutorialGame, ResetTutorialBringsTheBuildPhaseBack) {
  ASSERT_FALSE(gm->isTutorial);
  ASSERT_EQ(gm->blocksPool[24]->child(1)->localPosition().xy(), eng::Vec2(3, 0));
  // Settings are opened first so that the later check on the canvas shows ResetTutorial closing
  // it.
  ASSERT_TRUE(Call("OpenSettings"));
  ASSERT_TRUE(Call("ResetTutorial"));
  EXPECT_FALSE(fake.prefs.HasKey("tutorial"));
  EXPECT_FALSE(fake.prefs.HasKey("blocks"));
  EXPECT_TRUE(gm->isTutorial);
  EXPECT_FALSE(GameManagerScr::Showing(gm->settingsCanvas));
  ASSERT_TRUE(Call("PlayCampaignMode"));
  EXPECT_TRUE(gm->buildPhase);
  EXPECT_TRUE(GameManagerScr::Showing(gm->buildPhaseCanvas));
  EXPECT_FALSE(gm->started);
  // The blocks stand where the stored layout had put them.
  EXPECT_EQ(gm->blocksPool[24]->child(1)->position().xy(), eng::Vec2(3, 0));
}

// Goes through a whole run, pause and exit first, so the build phase has to work with whatever
// state that run leaves behind.
TEST_F(DoneTutorialGame, BuildPhaseAfterALeftRunDragsAndStoresTheNewLayout) {
  gm->isTutorial = false;
  // The first call may only select normal mode, as campaign is selected at launch; the second then
  // starts it. The loop stops as soon as a run has begun.
  for (int i = 0; i < 2 && !gm->started; ++i) ASSERT_TRUE(Call("PlayNormalGame"));
  ASSERT_TRUE(gm->started);
  Frames(10);
  ASSERT_TRUE(Call("PauseLevel"));
  ASSERT_TRUE(Call("LeaveLevel"));
  ASSERT_TRUE(Call("OpenSettings"));
  ASSERT_TRUE(Call("ResetTutorial"));
  // Normal mode is still selected from before, so a single call is enough to open the build phase.
  ASSERT_TRUE(Call("PlayNormalGame"));
  ASSERT_TRUE(gm->buildPhase);
  eng::Node* block = gm->blocksPool[24]->child(1);
  scene().input().pointerPress(ScreenOf(block->position().xy()));
  Frame();
  ASSERT_EQ(gm->selectedBlock, block);
  scene().input().pointerMove(ScreenOf({1, 1}));
  Frame();
  scene().input().pointerRelease();
  Frame();
  EXPECT_EQ(block->position().xy(), eng::Vec2(1, 1));
  ASSERT_TRUE(Call("EndBuildPhase"));
  // Only the second pair differs from the stored layout: child 1 went from 3|0 to 1|1.
  EXPECT_EQ(fake.prefs.GetString("blocks"), "-3|0|1|1|-3|2|3|2");
}

}  // namespace
}  // namespace gametest
