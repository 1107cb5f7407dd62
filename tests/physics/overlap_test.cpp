// The circle overlap test of the Box2D world: every kind of shape, placed through node
// transforms, hit just inside and missed just outside.
#include <gtest/gtest.h>

#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

// Margins of 0.05 stay clear of the 0.01 skin Box2D puts around polygons.
struct Probe {
  const char* name;
  eng::Vec2 at;
  float radius;
  bool hit;
};

// One scene holds every kind of shape, spaced 10 apart along x, so a probe can only meet the shape
// it is aimed at. SetUp runs anew for each probe, so no case depends on another.
class OverlapTest : public PhysicsTest, public ::testing::WithParamInterface<Probe> {
 protected:
  void SetUp() override {
    AddBox("solid", {0, 0}, {2, 2});                       // x, y in -1..1
    AddBox("zone", {10, 0}, {2, 2}, "LeftWind", true);     // a trigger counts too
    AddBox("turned", {20, 0}, {2, 2})->node().setLocalRotation(45);  // a diamond, corners at 1.414
    eng::Node* wide = &AddBox("wide", {30, 0}, {1, 1})->node();
    wide->setLocalScale({2, 1});                           // x in 29..31, y in -0.5..0.5

    // AddBox leaves the collider a box. Its shape is changed here, before Begin registers the
    // colliders with the new world, so the physics shape is built from the final fields.
    auto* ring = AddBox("ring", {40, 0}, {1, 1});
    ring->shape = eng::Collider::Shape::Circle;
    ring->radius = 0.5f;
    ring->offset = {1, 0};
    ring->node().setLocalRotation(90);                     // the offset turns with it: centre (40, 1)

    auto* wedge = AddBox("wedge", {50, 0}, {1, 1});
    wedge->shape = eng::Collider::Shape::Polygon;
    wedge->points = {{0, 0}, {2, 0}, {0, 2}};
    // World x 49.3 is local x 0.7, and 0.7 + 0.3 is under 2, so that probe is inside the triangle.
    // World x 50.3 is local x -0.3, which lies outside.
    wedge->node().setLocalScale({-1, 1});                  // mirrored: (0,0), (-2,0), (0,2)

    AddBalloon({60, 0});  // capsule 0.5 wide, 1.5 tall: caps of radius 0.25 centred at y ±0.5
    Begin();
  }
};

TEST_P(OverlapTest, HitsInsideAndMissesJustOutside) {
  EXPECT_EQ(Overlap(GetParam().at, GetParam().radius), GetParam().hit);
}

// Hits and misses come in pairs around an edge. The box face is at x 1: 1.45 - 0.5 = 0.95 reaches
// it, 1.55 - 0.5 = 1.05 does not. Cut corners are probed within the bounding box: for the diamond
// 0.9 + 0.9 = 1.8 exceeds 1.414, and (0.22, 0.72) lies 0.31 from the capsule's cap centre, beyond
// its radius of 0.25.
INSTANTIATE_TEST_SUITE_P(
    Physics, OverlapTest,
    ::testing::Values(Probe{"BoxCentre", {0, 0}, 0.1f, true},
                      Probe{"BoxReachedByRadius", {1.45f, 0}, 0.5f, true},
                      Probe{"BoxMissedByRadius", {1.55f, 0}, 0.5f, false},
                      Probe{"BoxCornerMissed", {1.05f, 1.05f}, 0.01f, false},
                      Probe{"TriggerInside", {10.95f, 0.95f}, 0.01f, true},
                      Probe{"TriggerOutside", {10, -1.06f}, 0.01f, false},
                      Probe{"TurnedBoxTip", {21.35f, 0}, 0.01f, true},
                      Probe{"TurnedBoxCutCorner", {20.9f, 0.9f}, 0.01f, false},
                      Probe{"ScaledBoxStretched", {30.95f, 0}, 0.01f, true},
                      Probe{"ScaledBoxNotTaller", {30, 0.56f}, 0.01f, false},
                      Probe{"OffsetCircleWhereTurned", {40, 1.45f}, 0.01f, true},
                      Probe{"OffsetCircleNotUnturned", {41, 0}, 0.01f, false},
                      Probe{"MirroredPolygon", {49.3f, 0.3f}, 0.01f, true},
                      Probe{"MirroredPolygonOldSide", {50.3f, 0.3f}, 0.01f, false},
                      Probe{"CapsuleTop", {60, 0.7f}, 0.01f, true},
                      Probe{"CapsuleRoundedCorner", {60.22f, 0.72f}, 0.01f, false},
                      Probe{"CapsuleSide", {60.2f, 0}, 0.01f, true},
                      Probe{"EmptySpace", {5, 5}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No frame runs between a change and its query, so switching a collider or node and moving it must
// show in the very next overlap test, not after the next physics step.
TEST_F(PhysicsTest, OverlapFollowsSwitchesAndMovesWithoutAStep) {
  eng::Collider* box = AddBox("box", {0, 0}, {1, 1});
  Begin();
  ASSERT_TRUE(Overlap({0, 0}));
  box->setEnabled(false);
  EXPECT_FALSE(Overlap({0, 0}));
  box->setEnabled(true);
  EXPECT_TRUE(Overlap({0, 0}));
  box->node().setActive(false);
  EXPECT_FALSE(Overlap({0, 0}));
  box->node().setActive(true);
  box->node().setPosition({0, 5});
  EXPECT_FALSE(Overlap({0, 0}));
  EXPECT_TRUE(Overlap({0, 5}));
}

// Colliders that are off when the scene awakes must stay out of the overlap test, whether the
// component itself is disabled or its node is inactive.
TEST_F(PhysicsTest, OverlapIgnoresShapesDisabledBeforeRegistration) {
  eng::Collider* off = AddBox("off", {0, 0}, {1, 1});
  off->setEnabled(false);
  AddBox("asleep", {3, 0}, {1, 1})->node().setActive(false);
  Begin();
  EXPECT_FALSE(Overlap({0, 0}));
  EXPECT_FALSE(Overlap({3, 0}));
}

}  // namespace
}  // namespace physics_test
