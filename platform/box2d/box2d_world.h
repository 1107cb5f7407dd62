// The Box2D backend of the physics world: one body per collider, contacts reported but
// never solved, enter/exit events counted per (moving node, other collider).
#pragma once

#include <box2d/box2d.h>

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"

namespace eng {

// Colliders on a node that carries a Rigidbody get a dynamic body (the "self" of the
// events it takes part in); all others get static bodies. The Rigidbody must be on the
// node before its colliders are registered. Bodies follow their nodes: Sync teleports
// every body whose node moved, rebuilds the shapes of a node whose world scale changed
// and switches bodies on and off with the collider and the node's activity.
class Box2DWorld final : public PhysicsWorld {
 public:
  Box2DWorld();
  ~Box2DWorld() override;
  Box2DWorld(const Box2DWorld&) = delete;
  Box2DWorld& operator=(const Box2DWorld&) = delete;

  // Throws std::runtime_error (naming the node) for a polygon with fewer than 3 or more
  // than 8 points, or with all its points on one line. A concave outline is used as
  // its convex hull.
  void Register(Node& root) override;
  void Unregister(Collider& c) override;
  void Sync() override;
  void Step(float dt) override;
  void Dispatch() override;
  bool OverlapCircle(Vec2 center, float radius) override;
  void ColliderEnabledChanged(Collider& c) override;
  std::unique_ptr<PhysicsWorld> CreateEmpty() const override { return std::make_unique<Box2DWorld>(); }
  // The Box2D world itself (the benchmark copies its bodies for a bare baseline).
  const b2World& box2d() const { return *world_; }

 private:
  // The body of one collider and the node state it was last synced with.
  struct Entry {
    Collider* collider = nullptr;
    b2Body* body = nullptr;
    bool enabled = true;
    unsigned long version = 0;
    Vec2 scale{1, 1};
  };
  struct Event {
    Node* self;
    Collider* other;  // null once the collider has been unregistered
    bool enter;
    bool trigger;
  };
  using PairKey = std::tuple<Node*, Collider*, bool>;  // self, other, trigger

  // Box2D calls these while the world is locked: they only count and queue.
  class Listener final : public b2ContactListener {
   public:
    explicit Listener(Box2DWorld& w) : world_(w) {}
    void BeginContact(b2Contact* contact) override { world_.CountContact(contact, +1); }
    void EndContact(b2Contact* contact) override { world_.CountContact(contact, -1); }
    // The game moves every body itself: report the touch, never resolve it.
    void PreSolve(b2Contact* contact, const b2Manifold*) override { contact->SetEnabled(false); }

   private:
    Box2DWorld& world_;
  };
  // Colliders of one node never touch each other.
  class Filter final : public b2ContactFilter {
   public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  };

  void Add(Collider& c);
  void BuildFixtures(Entry& e);
  void PlaceBody(Entry& e);
  void ApplyEnabled(Entry& e);
  void CountContact(b2Contact* contact, int delta);
  void CountSide(b2Fixture* self, b2Fixture* other, bool trigger, int delta);
  void Queue(const Event& ev);

  Listener listener_{*this};
  Filter filter_;
  std::unique_ptr<b2World> world_;
  std::vector<std::unique_ptr<Entry>> entries_;  // in registration order
  std::unordered_map<Collider*, Entry*> byCollider_;
  std::map<PairKey, int> touching_;
  std::vector<Event> queue_;                // gathered since the last Dispatch
  std::vector<Event>* delivering_ = nullptr;  // the batch Dispatch is handing out
};

}  // namespace eng
