// Keyframe animations: interpolation, looping, offsets relative to the start, alpha.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/engine/animation.h"
#include "platform/engine/picture.h"
#include "platform/engine/scene.h"

namespace {

using P = eng::Animation::Property;

// A node at (2, 3) with a picture and an animation "bob": y offset 0 -> 1 -> 0 over
// 2 s, alpha 1 -> 0 over the first second; and "spin": rotation 0 -> 360 over 1 s.
class AnimationTest : public ::testing::Test {
 protected:
  AnimationTest() {
    node = scene.CreateNode("n");
    node->setLocalPosition({2, 3, 0});
    pic = node->addComponent<eng::Picture>();
    anim = node->addComponent<eng::Animation>();
    // Keys are {time, value} pairs and the last number is the clip length. The alpha track has its
    // last key at 1 s, half-way through the clip, so it has to hold 0 until the loop restarts.
    anim->clips.push_back({"bob",
                           {{P::OffsetY, {{0, 0}, {1, 1}, {2, 0}}}, {P::Alpha, {{0, 1}, {1, 0}}}},
                           2});
    // Besides turning, this clip stretches x from 1 to 3, which lets a single tick check two
    // tracks together.
    anim->clips.push_back({"spin", {{P::Rotation, {{0, 0}, {1, 360}}}, {P::ScaleX, {{0, 1}, {1, 3}}}}, 1});
  }
  eng::Scene scene;
  eng::Node* node;
  eng::Picture* pic;
  eng::Animation* anim;
};

struct BobCase {
  float elapsed;
  float y, alpha;
};
std::ostream& operator<<(std::ostream& os, const BobCase& c) { return os << "after " << c.elapsed << " s"; }


class BobAt : public AnimationTest, public ::testing::WithParamInterface<BobCase> {};

TEST_P(BobAt, InterpolatesBetweenKeysAndLoops) {
  const BobCase c = GetParam();
  anim->Play("bob");
  anim->Tick(c.elapsed);
  EXPECT_NEAR(node->localPosition().y, c.y, 1e-4);
  EXPECT_FLOAT_EQ(node->localPosition().x, 2);
  EXPECT_NEAR(pic->color.a, c.alpha, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Times, BobAt,
                         ::testing::Values(BobCase{0.25f, 3.25f, 0.75f}, BobCase{1.0f, 4, 0},
                                           BobCase{1.5f, 3.5f, 0}, BobCase{2.5f, 3.5f, 0.5f},
                                           BobCase{4.0f, 3, 1}));

// The animation may only add the change in its offset, not write an absolute y. At offset 1 the
// teleport to 13 implies a base of 12, so offset 0.5 must give 12.5; an absolute write would pull
// the node back to 3.5.
TEST_F(AnimationTest, OffsetsStayRelativeWhileTheGameMovesTheNode) {
  anim->Play("bob");
  for (int i = 0; i < 10; ++i) anim->Tick(0.1f);  // 1 s: offset 1
  node->setLocalPosition({2, 13, 0});               // teleported by the game
  anim->Tick(0.5f);                                 // offset 0.5
  EXPECT_NEAR(node->localPosition().y, 12.5f, 1e-4);
}

TEST_F(AnimationTest, RestartDoesNotDrift) {
  for (int round = 0; round < 3; ++round) {
    // Play has to take off the offset still applied from the last round. Otherwise the three
    // rounds would climb to 3.7, 4.4 and 5.1.
    anim->Play("bob");
    anim->Tick(0.7f);
  }
  EXPECT_NEAR(node->localPosition().y, 3.7f, 1e-4);
  anim->Play("spin");
  // Switching to a clip without a y track also removes the old offset, before any tick.
  EXPECT_NEAR(node->localPosition().y, 3, 1e-4);
  // A quarter of the 1 s clip: 360 * 0.25 = 90 degrees, and a scale of 1 + 2 * 0.25 = 1.5.
  anim->Tick(0.25f);
  EXPECT_NEAR(node->localRotation(), 90, 1e-3);
  EXPECT_NEAR(node->localScale().x, 1.5f, 1e-4);
  EXPECT_EQ(anim->currentClip(), "spin");
}

TEST_F(AnimationTest, UnknownClipKeepsTheCurrentOne) {
  anim->Play("bob");
  anim->Play("nope");
  EXPECT_EQ(anim->currentClip(), "bob");
  anim->Stop();
  EXPECT_FALSE(anim->playing());
  // Had the clip still been running, this tick would have lifted the node to 4.
  anim->Tick(1);
  EXPECT_EQ(node->localPosition().y, 3);
}

TEST_F(AnimationTest, SceneTicksAnimationsOnActiveNodesWithScaledTime) {
  scene.Awake();
  anim->Play("bob");
  scene.Frame(0.25f);
  EXPECT_NEAR(node->localPosition().y, 3.25f, 1e-4);
  // The clip neither advances nor resets while its node is inactive; another quarter second of
  // playing would have shown 3.5.
  node->setActive(false);
  scene.Frame(0.25f);
  EXPECT_NEAR(node->localPosition().y, 3.25f, 1e-4);
  node->setActive(true);
  scene.time().timeScale = 0;
  scene.Frame(0.25f);
  EXPECT_NEAR(node->localPosition().y, 3.25f, 1e-4);
}

}  // namespace
