// Contact and trigger callbacks of the Box2D world, seen by a balloon flying through a
// real scene frame by frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST_F(PhysicsTest, CapsuleClimbingThroughAnObstacleEntersAndExitsOnce) {
  // The three parts of the capsule reach the bar one after another and leave it one
  // after another; the balloon still hears of one touch.
  eng::Node* balloon = AddBalloon({0, 0});
  AddBox("bar", {0, 5}, {4, 0.5f});  // faces at y 4.75 and 5.25
  Begin();
  for (int i = 0; i < 160; ++i) {
    balloon->translate({0, 0.05f});
    Run(1);
  }
  const RecorderScr& rec = Rec(balloon);
  ASSERT_THAT(rec.events, ElementsAre("enter collision Obstacle", "exit collision Obstacle"));
  // Enter once the top reaches the lower face (y 4.0), exit once the bottom has passed
  // the upper face (y 6.0); a step lands at most two frames of climb later.
  EXPECT_NEAR(rec.heights[0], 4.0f, 0.11f);
  EXPECT_NEAR(rec.heights[1], 6.0f, 0.11f);
}

TEST_F(PhysicsTest, TriggerZonesReportTheirTags) {
  eng::Node* balloon = AddBalloon({0, 0});
  AddBox("wind", {0, 3}, {6, 1}, "LeftWind", true);
  AddBox("pickup", {0, 6}, {1, 1}, "Revive", true);
  Begin();
  for (float y : {3.0f, 4.5f, 6.0f, 8.0f}) {
    balloon->setPosition({0, y});
    Run();
  }
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter trigger LeftWind", "exit trigger LeftWind",
                                               "enter trigger Revive", "exit trigger Revive"));
}

TEST_F(PhysicsTest, StayingInsideAnObstacleNeitherPushesNorRepeats) {
  eng::Node* balloon = AddBalloon({0, 0});
  AddBox("lid", {0, 1}, {2, 0.8f});  // lower face at 0.6: the capsule is 0.15 deep in it
  Begin();
  Run(60);
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle"));
  EXPECT_EQ(balloon->position(), eng::Vec3(0, 0));
  // A solved contact would have shoved the body down by the depth; its bottom must
  // still end at -0.75.
  EXPECT_FALSE(Overlap({0, -kBalloonHalfHeight - 0.06f}));
  EXPECT_TRUE(Overlap({0, -kBalloonHalfHeight + 0.05f}));
}

TEST_F(PhysicsTest, ResizingAnObstacleTheBalloonIsInIsNoNewTouch) {
  // The shapes are rebuilt for the new scale; the touch goes on all the same.
  eng::Node* balloon = AddBalloon({0, 0});
  eng::Node* obstacle = &AddBox("pulse", {0, 0}, {1, 1})->node();
  Begin();
  Run();
  for (float s : {1.2f, 1.5f, 1.1f}) {
    obstacle->setLocalScale({s, s});
    Run();
  }
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle"));
  obstacle->setLocalScale({0.1f, 0.1f});  // now wholly inside the balloon: still touching
  Run();
  obstacle->setLocalScale({0, 0});  // gone to nothing
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle", "exit collision Obstacle"));
  EXPECT_FALSE(Overlap({0.4f, 0}));
}

TEST_F(PhysicsTest, TwoMovingBodiesEachHearOfTheOther) {
  eng::Node* a = AddBalloon({0, 0}, "a");
  eng::Node* b = AddBalloon({5, 0}, "b");
  b->getComponent<eng::Collider>()->tag = "Other";
  Begin();
  Run();
  b->setPosition({0.3f, 0});
  Run();
  EXPECT_THAT(Rec(a).events, ElementsAre("enter collision Other"));
  EXPECT_THAT(Rec(b).events, ElementsAre("enter collision Player"));
  // Neither pushed the other away.
  EXPECT_FALSE(Overlap({-kBalloonHalfWidth - 0.06f, 0}));
}

TEST_F(PhysicsTest, OwnCollidersNeverTouchAndAnOwnSensorReportsTriggers) {
  eng::Node* balloon = AddBalloon({0, 0});
  auto* reach = balloon->addComponent<eng::Collider>();
  reach->shape = eng::Collider::Shape::Circle;
  reach->radius = 1;
  reach->isTrigger = true;
  AddBox("rock", {1.4f, 0}, {1, 1});  // x 0.9..1.9: inside the reach, clear of the capsule
  Begin();
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter trigger Obstacle"));
}

// Ways an obstacle of a pooled section and the balloon come together between steps.
struct Meeting {
  const char* name;
  std::function<void(eng::Node* balloon, eng::Node* section, eng::Node* obstacle)> join, part;
};

class MeetingTest : public PhysicsTest, public ::testing::WithParamInterface<Meeting> {};

TEST_P(MeetingTest, IsReportedOnceAndPartingToo) {
  eng::Node* balloon = AddBalloon({0, 0});
  eng::Node* section = scene.CreateNode("section");
  section->setPosition({0, 20});
  eng::Collider* obstacle = AddBox("obstacle", {2, 0}, {1, 1}, "Obstacle", false, section);
  Begin();
  Run();
  GetParam().join(balloon, section, &obstacle->node());
  Run();
  ASSERT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle"));
  EXPECT_EQ(Rec(balloon).others[0], obstacle);
  GetParam().part(balloon, section, &obstacle->node());
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle", "exit collision Obstacle"));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, MeetingTest,
    ::testing::Values(
        Meeting{"BalloonTeleported", [](eng::Node* b, eng::Node*, eng::Node*) { b->setPosition({2, 20}); },
                [](eng::Node* b, eng::Node*, eng::Node*) { b->setPosition({0, 0}); }},
        Meeting{"SectionMovedOntoBalloon", [](eng::Node*, eng::Node* s, eng::Node*) { s->setPosition({-2, 0}); },
                [](eng::Node*, eng::Node* s, eng::Node*) { s->setPosition({-2, 12}); }},
        Meeting{"SectionTurned",
                [](eng::Node*, eng::Node* s, eng::Node*) {
                  s->setPosition({0, -2});  // the obstacle, 2 to the right, is turned up onto the balloon
                  s->setLocalRotation(90);
                },
                [](eng::Node*, eng::Node* s, eng::Node*) { s->setLocalRotation(0); }},
        Meeting{"ObstacleStretched",
                [](eng::Node*, eng::Node* s, eng::Node* o) {
                  s->setPosition({0, 0});
                  o->setLocalScale({5, 1});  // 1 wide at x 2 -> 5 wide, reaching x -0.5
                },
                [](eng::Node*, eng::Node*, eng::Node* o) { o->setLocalScale({1, 1}); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Things that take an overlapping pair out of physics and put it back.
struct Switch {
  const char* name;
  std::function<void(eng::Node* balloon, eng::Node* obstacle, bool on)> set;
};

class SwitchTest : public PhysicsTest, public ::testing::WithParamInterface<Switch> {};

TEST_P(SwitchTest, OffGivesAnExitAndOnANewEnter) {
  eng::Node* balloon = AddBalloon({0, 0});
  eng::Node* holder = scene.CreateNode("holder");
  eng::Node* obstacle = &AddBox("obstacle", {0, 0.5f}, {1, 1}, "Obstacle", false, holder)->node();
  Begin();
  Run();
  GetParam().set(balloon, obstacle, false);
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle", "exit collision Obstacle"));
  Run();
  GetParam().set(balloon, obstacle, true);
  Run();
  EXPECT_THAT(Rec(balloon).events,
              ElementsAre("enter collision Obstacle", "exit collision Obstacle", "enter collision Obstacle"));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, SwitchTest,
    ::testing::Values(
        Switch{"BalloonCollider",
               [](eng::Node* b, eng::Node*, bool on) { b->getComponent<eng::Collider>()->setEnabled(on); }},
        Switch{"ObstacleCollider",
               [](eng::Node*, eng::Node* o, bool on) { o->getComponent<eng::Collider>()->setEnabled(on); }},
        Switch{"ObstacleNode", [](eng::Node*, eng::Node* o, bool on) { o->setActive(on); }},
        Switch{"ObstacleParent", [](eng::Node*, eng::Node* o, bool on) { o->parent()->setActive(on); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, InactiveObstacleDoesNotCollideUntilActivated) {
  eng::Node* balloon = AddBalloon({0, 0});
  eng::Node* obstacle = &AddBox("obstacle", {0, 0}, {1, 1})->node();
  obstacle->setActive(false);
  Begin();
  Run(10);
  EXPECT_THAT(Rec(balloon).events, IsEmpty());
  obstacle->setActive(true);
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle"));
}

TEST_F(PhysicsTest, DisablingOwnColliderInsideTheCallbackIsSafe) {
  eng::Node* balloon = AddBalloon({0, 0});
  AddBox("left", {-0.4f, 0}, {0.5f, 0.5f}, "Left");
  AddBox("right", {0.4f, 0}, {0.5f, 0.5f}, "Right");
  Begin();
  auto* own = balloon->getComponent<eng::Collider>();
  Rec(balloon).onCollisionEnter = [own](eng::Collider&) { own->setEnabled(false); };
  Run();
  // Both touches began in the same step: both are told, then both end.
  const auto& events = Rec(balloon).events;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + 2),
              UnorderedElementsAre("enter collision Left", "enter collision Right"));
  EXPECT_THAT(std::vector<std::string>(events.begin() + 2, events.end()),
              UnorderedElementsAre("exit collision Left", "exit collision Right"));
  Run(10);
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(PhysicsTest, ColliderUnregisteredByACallbackGetsNoPendingEvents) {
  eng::Node* balloon = AddBalloon({0, 0});
  std::vector<eng::Collider*> obstacles = {AddBox("a", {-0.4f, 0}, {0.5f, 0.5f}, "A"),
                                           AddBox("b", {0.4f, 0}, {0.5f, 0.5f}, "B")};
  Begin();
  eng::Scene* s = &scene;
  Rec(balloon).onCollisionEnter = [s, obstacles](eng::Collider& hit) {
    for (eng::Collider* c : obstacles)
      if (c != &hit) s->physics()->Unregister(*c);
  };
  Run(10);
  const RecorderScr& rec = Rec(balloon);
  ASSERT_EQ(rec.events.size(), 1u);
  const eng::Collider* gone = rec.others[0] == obstacles[0] ? obstacles[1] : obstacles[0];
  EXPECT_FALSE(Overlap(gone->node().position().xy() + eng::Vec2(gone == obstacles[0] ? -0.2f : 0.2f, 0)));
}

TEST_F(PhysicsTest, ReplacedWorldReportsEachTouchOnce) {
  eng::Node* balloon = AddBalloon({0, 0});
  eng::Collider* obstacle = AddBox("obstacle", {0, 10}, {1, 1});
  Begin();
  Run();
  scene.SetPhysics(eng::CreateBox2DWorld());  // the old world lets go of its colliders
  balloon->setPosition({0, 10});
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle"));
  scene.SetPhysics(nullptr);
  obstacle->setEnabled(false);  // no world left to tell
  Run();
  EXPECT_THAT(Rec(balloon).events, ElementsAre("enter collision Obstacle"));
}

struct BadPolygon {
  const char* name;
  std::vector<eng::Vec2> points;
  const char* complaint;
};

class BadPolygonTest : public PhysicsTest, public ::testing::WithParamInterface<BadPolygon> {};

TEST_P(BadPolygonTest, IsRejectedNamingTheNode) {
  AddBalloon({0, 0});
  auto* c = AddBox("wedge", {0, 5}, {1, 1});
  c->shape = eng::Collider::Shape::Polygon;
  c->points = GetParam().points;
  scene.SetPhysics(eng::CreateBox2DWorld());
  try {
    scene.Awake();
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("'wedge'"));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().complaint));
  }
}

INSTANTIATE_TEST_SUITE_P(Physics, BadPolygonTest,
                         ::testing::Values(BadPolygon{"TwoPoints", {{0, 0}, {1, 0}}, "2 points"},
                                           BadPolygon{"NinePoints",
                                                      {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 3}, {-1, 2},
                                                       {-1, 1}, {-0.5f, 0.2f}},
                                                      "9 points"},
                                           BadPolygon{"OnOneLine", {{0, 0}, {1, 1}, {2, 2}}, "no area"},
                                           BadPolygon{"RepeatedPoint", {{0, 0}, {0, 0}, {1, 0}}, "no area"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace physics_test
