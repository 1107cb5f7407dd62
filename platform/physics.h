// 2D physics as the game sees it: solid colliders and trigger zones with tags on scene
// nodes, contact and trigger callbacks after each physics step, and a circle overlap
// test. The game moves every body itself (teleports); the solver never pushes anything.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

namespace eng {

class PhysicsWorld;

// A shape on a node, in the node's local space (offset, size scaled by the node's
// world scale; rotation follows the node's world rotation).
class Collider : public Component {
 public:
  enum class Shape { Box, Circle, Capsule, Polygon };
  Shape shape = Shape::Box;
  Vec2 offset{};
  Vec2 size{1, 1};           // Box: width, height. Capsule: width, total height (vertical).
  float radius = 0.5f;       // Circle
  std::vector<Vec2> points;  // Polygon: convex, at most 8 points
  bool isTrigger = false;
  std::string tag;           // "Revive", "StormEntrance", "LeftWind", "Obstacle", ...

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);

  ~Collider() override;

 private:
  friend class PhysicsWorld;
  bool enabled_ = true;
  PhysicsWorld* world_ = nullptr;
};

// Marks a node as a moving body that receives contact and trigger callbacks (the
// balloon). Nodes without one are static. Callbacks go to every Behaviour on the node
// that carries the Rigidbody.
class Rigidbody : public Component {};

// Implemented by a backend (Box2D). The scene calls Sync before each step, Step, then
// Dispatch; colliders register themselves when they are added to the scene.
class PhysicsWorld {
 public:
  virtual ~PhysicsWorld() = default;
  // Adds every collider of the node's subtree that is not registered yet.
  virtual void Register(Node& root) = 0;
  virtual void Unregister(Collider& c) = 0;
  // Moves bodies whose nodes moved (teleports), applies enabled/active changes.
  virtual void Sync() = 0;
  // One step of `dt` seconds. Events are gathered during the step.
  virtual void Step(float dt) = 0;
  // Delivers the gathered enter/exit events to the behaviours, then clears them.
  virtual void Dispatch() = 0;
  // True if any enabled shape (solid or trigger) on an active node overlaps the circle.
  virtual bool OverlapCircle(Vec2 center, float radius) = 0;
  virtual void ColliderEnabledChanged(Collider& c) = 0;
  // An empty world of the same kind (null: this kind cannot make one). A recorded run
  // starts on a new world, so no contact of an earlier run reaches it.
  virtual std::unique_ptr<PhysicsWorld> CreateEmpty() const { return nullptr; }

 protected:
  static void Attach(Collider& c, PhysicsWorld* w) { c.world_ = w; }
};

std::unique_ptr<PhysicsWorld> CreateBox2DWorld();

}  // namespace eng
