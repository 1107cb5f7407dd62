// The small behaviours: sliding blocks and their stop switch, the wind visual's sway,
// the heart icon's quarter turns and the balloon's contact guard and wind zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "course/moving_block.h"
#include "course/wind_anim.h"
#include "progress/heart_plus.h"
#include "run/balloon.h"
#include "tests/game/mini_scene.h"

namespace gametest {
namespace {

// Checks the small course and run behaviours by driving their engine hooks and reading the node or
// the game state afterwards. The sliding block and wind tests call Start and FixedUpdate by hand
// without running frames, and the sweep tests keep the lowest and highest x over many steps, once
// for each side. The heart icon and the balloon's contact guard depend on scene time, so they run
// through Frame. Tests that need a game manager take one from MiniGame and link it by hand to the
// block list or the balloon.
struct SlideCase {
  bool isLeft;
  float low, high;
};
class SlidingBlockTest : public ::testing::TestWithParam<SlideCase> {};

TEST_P(SlidingBlockTest, SweepsBetweenItsEndsAndLandsOnThem) {
  eng::Scene scene;
  eng::Node* section = scene.CreateNode("section");
  // Puts local and world height apart: a block that wrote its local values as a world position
  // would end at local y 1 - 40 = -39 and fail the height check.
  section->setPosition({0, 40, 0});
  eng::Node* n = scene.CreateNode("block", section);
  n->setLocalPosition({0, 1, 0});
  auto* b = n->addComponent<MovingBlockScr>();
  b->isLeft = GetParam().isLeft;
  b->Start();
  std::vector<float> turns;
  float lo = 0, hi = 0;
  for (int i = 0; i < 1000; ++i) {  // 20 s of physics steps
    // A change of direction within one step marks a turn, and x is read after that step. The exact
    // comparisons below mean the block must be set onto its end, not left slightly past it.
    const bool before = b->movingRight;
    b->FixedUpdate();
    const float x = n->localPosition().x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    if (b->movingRight != before) turns.push_back(x);
    ASSERT_EQ(n->localPosition().y, 1);
  }
  EXPECT_EQ(lo, GetParam().low);
  EXPECT_EQ(hi, GetParam().high);
  // Makes sure the loop below has turns to check, as it would pass on an empty list.
  ASSERT_GE(turns.size(), 4u);
  for (float t : turns) EXPECT_TRUE(t == GetParam().low || t == GetParam().high) << t;
}

INSTANTIATE_TEST_SUITE_P(Sides, SlidingBlockTest,
                         ::testing::Values(SlideCase{true, 0, 3}, SlideCase{false, -3, 0}));

TEST(SlidingBlockTest, APauseHoldsTheRegisteredBlocksWhereTheyAre) {
  MiniGame g;
  eng::Node* n = g.scene->CreateNode("block");
  auto* listed = n->addComponent<MovingBlockScr>();
  auto* unlisted = g.scene->CreateNode("other")->addComponent<MovingBlockScr>();
  // The pause reaches blocks through this list, so the other block, which is not in it, keeps
  // sliding.
  g.gm->mBlocks = {listed};
  listed->Start();
  unlisted->Start();
  for (int i = 0; i < 10; ++i) listed->FixedUpdate();
  g.gm->DisableMovingObstacles();
  const float held = n->localPosition().x;
  // The steps still arrive during the pause, so the block has to hold itself still.
  for (int i = 0; i < 10; ++i) {
    listed->FixedUpdate();
    unlisted->FixedUpdate();
  }
  EXPECT_EQ(n->localPosition().x, held);
  EXPECT_GT(unlisted->node().localPosition().x, 0);
  g.gm->EnableMovingObstacles();
  listed->FixedUpdate();
  EXPECT_GT(n->localPosition().x, held);  // on in the direction it had
}

struct SwayCase {
  bool isLeft;
  float low, high;  // offsets from the rest place
};
class WindSwayTest : public ::testing::TestWithParam<SwayCase> {};

TEST_P(WindSwayTest, SwaysATenthAwayFromTheWall) {
  eng::Scene scene;
  eng::Node* n = scene.CreateNode("wind");
  n->setPosition({2, 7, 3});
  auto* w = n->addComponent<WindAnimScr>();
  w->isLeft = GetParam().isLeft;
  w->Start();
  // The first sweep leads away from the wall, so a left-hand wind starts to the right.
  EXPECT_EQ(w->movingLeft, !GetParam().isLeft);
  float lo = 0, hi = 0;
  int turns = 0;
  for (int i = 0; i < 200; ++i) {
    const bool before = w->movingLeft;
    w->FixedUpdate();
    lo = std::min(lo, n->position().x - 2);
    hi = std::max(hi, n->position().x - 2);
    turns += w->movingLeft != before;
  }
  // The tolerance leaves room for a turn slightly off the end, unlike the block's exact stops.
  EXPECT_NEAR(lo, GetParam().low, 0.006f);
  EXPECT_NEAR(hi, GetParam().high, 0.006f);
  EXPECT_GE(turns, 8);  // about 21 steps a sweep
  EXPECT_EQ(n->position().y, 7);
  // The node was placed at z 3, so the sway does not keep depth: it puts z at 0 while y stays as
  // set.
  EXPECT_EQ(n->position().z, 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, WindSwayTest,
                         ::testing::Values(SwayCase{true, 0, 0.1f}, SwayCase{false, -0.1f, 0}));

TEST(HeartIconTest, EachTurnEndsExactlyAQuarterFurther) {
  eng::Scene scene;
  eng::Node* icon = scene.CreateNode("heart");
  auto* h = icon->addComponent<HeartPlusAnimScr>();
  h->transf = icon;
  scene.Awake();
  const float dt = 1.0f / 60;
  // Takes a point in scene time, not a length, and stops on the first frame that reaches it, so
  // the calls must use rising times.
  auto runUntil = [&](double t) {
    while (scene.time().time < t) scene.Frame(dt);
  };
  runUntil(9.9);
  EXPECT_EQ(icon->localRotation(), 0);
  runUntil(10.5);  // mid-turn
  EXPECT_LT(icon->localRotation(), 0);
  EXPECT_GT(icon->localRotation(), -90);
  float previous = 0;
  // The first check falls after one turn and the others 20 s apart, with one more quarter turn
  // expected in each gap.
  for (double end : {12.5, 32.5, 52.5, 72.5}) {
    runUntil(end);
    const float r = icon->localRotation();
    // Compared exactly, so rounding from the many small steps must not remain once a turn has
    // ended.
    EXPECT_EQ(std::fmod(r, 90.0f), 0.0f) << r;
    // Works whichever range the angle is reported in: from -90 to 180 the difference is -270, and
    // adding 360 gives the expected 90.
    float turned = std::fmod(previous - r, 360.0f);  // clockwise is negative rotation
    if (turned < 0) turned += 360;
    EXPECT_EQ(turned, 90.0f) << previous << " -> " << r;
    previous = r;
  }
}

TEST(BalloonTest, TwoContactsWithinAFifthOfASecondEndTheRunOnce) {
  MiniGame g;
  auto* b = g.balloon().addComponent<BalloonScr>();
  b->gameManager = g.gm;
  eng::Collider obstacle;
  b->OnCollisionEnter(obstacle);
  EXPECT_FALSE(b->canDie);
  // The first contact closes the guard and books the call that reopens it.
  EXPECT_TRUE(b->IsInvoking("ResetDeath"));
  b->OnCollisionEnter(obstacle);  // ignored: still guarded
  // Six frames make 0.1 s, inside the guard time; the next twelve bring it to 0.3 s, past the
  // fifth of a second, so the guard must be open again.
  for (int i = 0; i < 6; ++i) g.scene->Frame(1.0f / 60);
  EXPECT_FALSE(b->canDie);
  for (int i = 0; i < 12; ++i) g.scene->Frame(1.0f / 60);
  EXPECT_TRUE(b->canDie);
  EXPECT_FALSE(b->IsInvoking("ResetDeath"));
}

TEST(BalloonTest, WindZonesSetAndClearTheirFlags) {
  MiniGame g;
  auto* b = g.balloon().addComponent<BalloonScr>();
  b->gameManager = g.gm;
  eng::Collider left, right, other;
  left.tag = "LeftWind";
  right.tag = "RightWind";
  other.tag = "Obstacle";
  b->OnTriggerEnter(left);
  b->OnTriggerEnter(right);
  EXPECT_TRUE(g.gm->leftWind);
  EXPECT_TRUE(g.gm->rightWind);
  // Leaving a collider with another tag must not clear a wind flag, and each zone's exit clears
  // only its own side, as both can be set at once.
  b->OnTriggerExit(other);
  EXPECT_TRUE(g.gm->leftWind);
  b->OnTriggerExit(left);
  EXPECT_FALSE(g.gm->leftWind);
  EXPECT_TRUE(g.gm->rightWind);
  b->OnTriggerExit(right);
  EXPECT_FALSE(g.gm->rightWind);
}

}  // namespace
}  // namespace gametest
