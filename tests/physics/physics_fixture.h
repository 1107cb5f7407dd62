// A small scene for physics tests: a balloon (Rigidbody + capsule) that records what
// it touches, box obstacles and trigger zones, driven through the real frame loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/scene.h"
#include "platform/physics.h"

namespace physics_test {

// Writes every callback as "<enter|exit> <collision|trigger> <tag>" and can run a hook
// from inside a callback.
class RecorderScr : public eng::Behaviour {
 public:
  std::vector<std::string> events;
  std::vector<const eng::Collider*> others;  // the collider of each event
  std::vector<float> heights;                // own node's y when each event arrived
  std::function<void(eng::Collider&)> onCollisionEnter;

  void OnCollisionEnter(eng::Collider& other) override {
    Log("enter collision", other);
    if (onCollisionEnter) onCollisionEnter(other);
  }
  void OnCollisionExit(eng::Collider& other) override { Log("exit collision", other); }
  void OnTriggerEnter(eng::Collider& other) override { Log("enter trigger", other); }
  void OnTriggerExit(eng::Collider& other) override { Log("exit trigger", other); }

 private:
  void Log(const std::string& what, const eng::Collider& other) {
    events.push_back(what + " " + other.tag);
    others.push_back(&other);
    heights.push_back(node().position().y);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  // Balloon capsule: 0.5 wide, 1.5 tall (reaches 0.25 sideways and 0.75 up and down).
  static constexpr float kBalloonHalfWidth = 0.25f;
  static constexpr float kBalloonHalfHeight = 0.75f;

  eng::Node* AddBalloon(eng::Vec3 at, const std::string& name = "balloon") {
    eng::Node* n = scene.CreateNode(name);
    n->setPosition(at);
    n->addComponent<eng::Rigidbody>();
    auto* c = n->addComponent<eng::Collider>();
    c->shape = eng::Collider::Shape::Capsule;
    c->size = {2 * kBalloonHalfWidth, 2 * kBalloonHalfHeight};
    c->tag = "Player";
    n->addComponent<RecorderScr>();
    return n;
  }

  eng::Collider* AddBox(const std::string& name, eng::Vec3 at, eng::Vec2 size, const std::string& tag = "Obstacle",
                        bool trigger = false, eng::Node* parent = nullptr) {
    eng::Node* n = scene.CreateNode(name, parent);
    n->setLocalPosition(at);
    auto* c = n->addComponent<eng::Collider>();
    c->size = size;
    c->tag = tag;
    c->isTrigger = trigger;
    return c;
  }

  void Begin() {
    scene.SetPhysics(eng::CreateBox2DWorld());
    scene.Awake();
  }
  // Three frames at 60 fps hold two physics steps.
  void Run(int frames = 3) {
    for (int i = 0; i < frames; ++i) scene.Frame(1.0f / 60);
  }
  static RecorderScr& Rec(eng::Node* n) { return *n->getComponent<RecorderScr>(); }
  bool Overlap(eng::Vec2 at, float r = 0.01f) { return scene.physics()->OverlapCircle(at, r); }

  eng::Scene scene;
};

}  // namespace physics_test
