// Scene nodes: world and local transforms through rotated and scaled parents,
// re-parenting, activity in the hierarchy and lookups.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/engine/scene.h"

namespace {

// Compares component by component with an absolute tolerance. The largest target here is 100 units
// out, where floats are spaced about 0.000008 apart, so 1e-4 leaves room for rounding through
// several transforms. A failure is reported at these lines, not at the caller's.
void ExpectNear(eng::Vec3 got, eng::Vec3 want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// parent at (1, 2), turned 90 degrees counter-clockwise, scaled (2, 3); a child under it.
class TransformTest : public ::testing::Test {
 protected:
  // The quarter turn swaps the axes and the two scales differ, so applying scale and rotation in
  // the wrong order, or mixing up x and y, gives a visibly different result.
  TransformTest() {
    parent = scene.CreateNode("parent");
    parent->setLocalPosition({1, 2, 0});
    parent->setLocalRotation(90);
    parent->setLocalScale({2, 3});
    child = scene.CreateNode("child", parent);
  }
  eng::Scene scene;
  eng::Node* parent;
  eng::Node* child;
};

TEST_F(TransformTest, ChildWorldFollowsParentScaleThenRotation) {
  child->setLocalPosition({1, 1, 0});
  // scaled to (2, 3), turned 90 degrees to (-3, 2), moved by (1, 2)
  ExpectNear(child->position(), {-2, 4, 0});
  // Rotations add down the tree: 90 + 30 = 120. The child's own scale is still 1, so its world
  // scale is exactly the parent's.
  child->setLocalRotation(30);
  EXPECT_FLOAT_EQ(child->rotation(), 120);
  EXPECT_EQ(child->lossyScale(), (eng::Vec2{2, 3}));
}

// Puts a third level under two turned, unevenly scaled ancestors, so setting a world position must
// undo both transforms to find the local one. Reading it back, and sending a point out and in
// again, must return the starting values.
TEST_F(TransformTest, SetWorldPositionAndRotationRoundTrip) {
  eng::Node* grandchild = scene.CreateNode("grandchild", child);
  child->setLocalPosition({0.5f, -1, 0});
  child->setLocalRotation(-45);
  child->setLocalScale({0.5f, 2});
  const eng::Vec3 targets[] = {{0, 0, 0}, {3.5f, -7.25f, 0}, {-100, 42, 0}};
  for (eng::Vec3 target : targets) {
    grandchild->setPosition(target);
    ExpectNear(grandchild->position(), target);
    ExpectNear(grandchild->inverseTransformPoint(grandchild->transformPoint({0.3f, -0.7f, 0})), {0.3f, -0.7f, 0});
  }
  grandchild->setRotation(10);
  EXPECT_NEAR(grandchild->rotation(), 10, 1e-4);
  // The ancestors add up to 90 - 45 = 45 degrees, so a world rotation of 10 is stored as a local
  // -35.
  EXPECT_NEAR(grandchild->localRotation(), 10 - 45, 1e-4);
}

TEST_F(TransformTest, ReparentKeepsWorldPlaceOrLocalValues) {
  eng::Node* other = scene.CreateNode("other");
  other->setLocalPosition({5, 5, 0});
  child->setLocalPosition({1, 0, 0});
  // Local (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (1, 4). The value is taken
  // before the move, as the place to be kept.
  eng::Vec3 world = child->position();
  other->setLocalScale({4, 0.5f});
  other->setLocalRotation(-30);
  // With true the world place, rotation and scale must survive, although the new parent has a
  // different position, turn and scale. Both child counts are checked because the node must leave
  // one list and join the other.
  child->setParent(other, true);
  ExpectNear(child->position(), world);
  EXPECT_NEAR(child->rotation(), 90, 1e-4);
  EXPECT_NEAR(child->lossyScale().x, 2, 1e-5);
  EXPECT_NEAR(child->lossyScale().y, 3, 1e-5);
  EXPECT_EQ(other->childCount(), 1u);
  EXPECT_EQ(parent->childCount(), 0u);

  child->setParent(nullptr, false);
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(child->siblingIndex(), 2);  // after "parent" and "other" at the top level
}

// Either call would close a loop in the parent links. Both must leave the tree as it was, with the
// grandchild still reachable from the top level.
TEST_F(TransformTest, ReparentUnderOwnDescendantIsRefused) {
  eng::Node* grandchild = scene.CreateNode("grandchild", child);
  parent->setParent(grandchild);
  parent->setParent(parent);
  EXPECT_EQ(parent->parent(), nullptr);
  EXPECT_EQ(grandchild->parent(), child);
  EXPECT_EQ(scene.Find("grandchild"), grandchild);
}

// Only the parent is written to, yet the child's version must differ, since its world transform
// depends on every ancestor.
TEST_F(TransformTest, TransformVersionChangesWithAncestors) {
  unsigned long before = child->transformVersion();
  parent->setLocalPosition({9, 9, 0});
  EXPECT_NE(child->transformVersion(), before);
}

struct ActiveCase {
  bool root, middle, leaf;
  bool leafInHierarchy;
};
// Prints the flags as digits, such as 110 for a leaf that is switched off, so that a failing case
// can be recognised in the test output.
std::ostream& operator<<(std::ostream& os, const ActiveCase& c) { return os << c.root << c.middle << c.leaf; }


class ActiveInHierarchy : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(ActiveInHierarchy, NeedsEveryAncestorActive) {
  const ActiveCase c = GetParam();
  eng::Scene scene;
  eng::Node* root = scene.CreateNode("root");
  eng::Node* middle = scene.CreateNode("middle", root);
  eng::Node* leaf = scene.CreateNode("leaf", middle);
  root->setActive(c.root);
  middle->setActive(c.middle);
  leaf->setActive(c.leaf);
  EXPECT_EQ(leaf->activeInHierarchy(), c.leafInHierarchy);
  // A node's own flag is independent of its ancestors: with the root off and the leaf on,
  // activeSelf stays true while activeInHierarchy is false.
  EXPECT_EQ(leaf->activeSelf(), c.leaf);
}

// Turns off each level alone, then the two upper ones together.
INSTANTIATE_TEST_SUITE_P(Flags, ActiveInHierarchy,
                         ::testing::Values(ActiveCase{true, true, true, true}, ActiveCase{false, true, true, false},
                                           ActiveCase{true, false, true, false}, ActiveCase{true, true, false, false},
                                           ActiveCase{false, false, true, false}));

TEST(SceneTree, FindIsDepthFirstInOrder) {
  eng::Scene scene;
  eng::Node* a = scene.CreateNode("a");
  eng::Node* deep = scene.CreateNode("x", scene.CreateNode("b", a));
  scene.CreateNode("x");  // a later top-level node with the same name
  EXPECT_EQ(scene.Find("x"), deep);
  EXPECT_EQ(scene.Find("missing"), nullptr);
  std::string order;
  scene.ForEachNode([&](eng::Node& n) { order += n.name(); });
  // Breadth-first order would give "axbx"; depth-first finishes the whole branch under a before
  // the second top-level node.
  EXPECT_EQ(order, "abxx");
}

}  // namespace

namespace eng {
namespace {

// The structure version moves with every change of the tree's shape and only then, and
// never repeats across scenes.
TEST(SceneStructure, VersionMovesWithShapeChangesOnly) {
  Scene scene;
  Node* a = scene.CreateNode("a");
  Node* b = scene.CreateNode("b");
  struct Step {
    const char* what;
    std::function<void()> apply;
    bool changes;
  };
  // The steps share one scene and their order matters: switching off again changes nothing only
  // because the step before it already did so, and the same holds for the repeated re-parenting.
  const Step steps[] = {
      {"moved", [&] { a->setLocalPosition({1, 2, 0}); }, false},
      {"rotated and scaled", [&] { a->setLocalRotation(30); a->setLocalScale({2, 2}); }, false},
      {"switched off", [&] { a->setActive(false); }, true},
      {"switched off again", [&] { a->setActive(false); }, false},
      {"re-parented", [&] { b->setParent(a); }, true},
      {"re-parented to the same parent", [&] { b->setParent(a); }, false},
      {"a component added", [&] { b->addComponent<Component>(); }, true},
      {"a node created", [&] { scene.CreateNode("c", b); }, true},
  };
  for (const Step& s : steps) {
    // Read afresh for each step, so a change is credited to that step alone.
    const unsigned long before = scene.structureVersion();
    s.apply();
    EXPECT_EQ(scene.structureVersion() != before, s.changes) << s.what;
  }
  Scene other;
  EXPECT_NE(other.structureVersion(), scene.structureVersion());
}

}  // namespace
}  // namespace eng
