// Templates and colliders: building an instance, placing it, registering its colliders
// with physics before its behaviours wake, and colliders added by code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "tests/engine/engine_fakes.h"

namespace {

using enginetest::FakePhysics;
using enginetest::Log;
using enginetest::Probe;

// Notes where its node is when it wakes, to show placement happens first.
class PlacedProbe : public Probe {
 public:
  // The base is built before the members, so Probe gets its copy of name while the string is still
  // whole; the move comes last.
  PlacedProbe(Log* log, std::string name) : Probe(log, name), log_(log), name_(std::move(name)) {}
  // The base logs its own entry first, so the place always follows "Awake" in the log. Coordinates
  // are cut to integers, so tests should use whole numbers.
  void Awake() override {
    Probe::Awake();
    eng::Vec3 p = node().position();
    log_->push_back(name_ + " at " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
  }

 private:
  Log* log_;
  std::string name_;
};

class InstantiateTest : public ::testing::Test {
 protected:
  InstantiateTest() {
    auto physicsOwned = std::make_unique<FakePhysics>(&log);
    // Taken before the move below empties the unique_ptr. The scene owns the object, so this
    // pointer is good only while the scene keeps that physics.
    physics = physicsOwned.get();
    scene.SetPhysics(std::move(physicsOwned));
    // "block": a root with a collider and a behaviour, and a child with another behaviour.
    scene.RegisterTemplate("block", [this](eng::Scene& s) {
      // "build" and "built" bracket the builder, so the log shows that registration and waking
      // happen after it has returned, not while it adds components.
      log.push_back("build");
      eng::Node* root = s.CreateNode("block");
      root->addComponent<eng::Collider>();
      root->addComponent<PlacedProbe>(&log, "root");
      s.CreateNode("part", root)->addComponent<Probe>(&log, "part");
      log.push_back("built");
      return root;
    });
  }
  // Declared before the scene and so destroyed after it: the fake physics and the probes hold
  // pointers to this log.
  Log log;
  eng::Scene scene;
  FakePhysics* physics;
};

TEST_F(InstantiateTest, BuildsPlacesRegistersThenWakesInTreeOrder) {
  scene.Awake();
  log.clear();
  eng::Node* n = scene.Instantiate("block", {4, 7, 0}, 90);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->position(), (eng::Vec3{4, 7, 0}));
  EXPECT_FLOAT_EQ(n->rotation(), 90);
  // Registration comes before the first Awake, and the root already sees its final place, so an
  // Awake can rely on both.
  EXPECT_EQ(log, (Log{"build", "built", "physics.Register block", "root.Awake", "root at 4,7", "part.Awake"}));
  log.clear();
  // Start waits for the next frame, and both nodes start before either one updates.
  scene.Frame(0.01f);
  EXPECT_EQ(log, (Log{"root.Start", "part.Start", "root.Update", "part.Update"}));
}

TEST_F(InstantiateTest, BeforeTheSceneWakesTheSceneAwakeDoesIt) {
  scene.Instantiate("block", {1, 2, 0});
  // Until the scene wakes, the instance is only built; registration and Awake are held back, then
  // run in the same order as above.
  EXPECT_EQ(log, (Log{"build", "built"}));
  scene.Awake();
  EXPECT_EQ(log, (Log{"build", "built", "physics.Register block", "root.Awake", "root at 1,2", "part.Awake"}));
}

TEST_F(InstantiateTest, UnknownTemplateGivesNull) {
  scene.Awake();
  EXPECT_EQ(scene.Instantiate("nope", {0, 0, 0}), nullptr);
  EXPECT_FALSE(scene.HasTemplate("nope"));
  EXPECT_TRUE(scene.HasTemplate("block"));
  // A failed lookup runs no builder and registers nothing.
  EXPECT_TRUE(log.empty());
}

TEST_F(InstantiateTest, ColliderAddedByCodeJoinsPhysicsBeforeTheNextStep) {
  scene.Awake();
  eng::Node* n = scene.CreateNode("late");
  auto* c = n->addComponent<eng::Collider>();
  c->size = {3, 4};  // set after adding: registration must wait for it
  EXPECT_TRUE(physics->registered.empty());
  scene.Frame(0.02f);
  EXPECT_EQ(physics->registered, std::vector<std::string>{"late"});
}

// A physics object set late has missed the registration done at waking, so SetPhysics must hand it
// the existing roots, in creation order.
TEST_F(InstantiateTest, PhysicsSetAfterWakingRegistersEveryRoot) {
  scene.CreateNode("a");
  scene.CreateNode("b");
  scene.Awake();
  auto second = std::make_unique<FakePhysics>();
  FakePhysics* raw = second.get();
  scene.SetPhysics(std::move(second));
  EXPECT_EQ(raw->registered, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
