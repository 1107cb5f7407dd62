// Box2D bodies for the scene's colliders: shapes built from node transforms, contacts
// counted into enter/exit events during a step and handed to behaviours after it.
#include "platform/box2d/box2d_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/engine/node.h"

namespace eng {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Shapes thinner than this (a node scaled to nothing) get no fixture: Box2D cannot
// build a polygon or compute the mass of a shape without area.
constexpr float kMinHalfExtent = 0.001f;
// Twice the smallest triangle area that keeps a polygon from being degenerate.
constexpr float kMinDoubleArea = 1e-5f;

Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

// True when Box2D would not get a polygon out of these points: after merging points
// closer than Box2D's weld distance, fewer than three are left or all lie on one line.
bool IsDegenerate(const b2Vec2* pts, int n) {
  b2Vec2 unique[b2_maxPolygonVertices];
  int m = 0;
  const float weld = 0.5f * b2_linearSlop;
  for (int i = 0; i < n; ++i) {
    bool seen = false;
    for (int j = 0; j < m && !seen; ++j) seen = b2DistanceSquared(pts[i], unique[j]) < weld * weld;
    if (!seen) unique[m++] = pts[i];
  }
  float best = 0;
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j)
      for (int k = j + 1; k < m; ++k)
        best = std::max(best, std::abs(b2Cross(unique[j] - unique[i], unique[k] - unique[i])));
  return best <= kMinDoubleArea;
}

// Checks a polygon collider in its node's own space, so that a bad outline is reported
// when it is registered rather than silently replaced by Box2D.
void CheckPolygon(const Collider& c) {
  const std::string where = "physics: polygon collider on node '" + c.node().name() + "'";
  const size_t n = c.points.size();
  if (n < 3 || n > static_cast<size_t>(b2_maxPolygonVertices))
    throw std::runtime_error(where + " has " + std::to_string(n) + " points (needs 3 to " +
                             std::to_string(b2_maxPolygonVertices) + ")");
  b2Vec2 pts[b2_maxPolygonVertices];
  for (size_t i = 0; i < n; ++i) pts[i].Set(c.points[i].x, c.points[i].y);
  if (IsDegenerate(pts, static_cast<int>(n))) throw std::runtime_error(where + " has no area (points on one line)");
}

}  // namespace

bool Box2DWorld::Filter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const Collider* ca = ColliderOf(a);
  const Collider* cb = ColliderOf(b);
  if (ca && cb && &ca->node() == &cb->node()) return false;
  return b2ContactFilter::ShouldCollide(a, b);
}

Box2DWorld::Box2DWorld() : world_(std::make_unique<b2World>(b2Vec2(0, 0))) {
  world_->SetContactListener(&listener_);
  world_->SetContactFilter(&filter_);
}

Box2DWorld::~Box2DWorld() {
  // Colliders outlive the world when the scene drops it first: they must not call back.
  for (auto& e : entries_) Attach(*e->collider, nullptr);
}

void Box2DWorld::Register(Node& root) {
  for (Collider* c : root.getComponents<Collider>())
    if (!byCollider_.count(c)) Add(*c);
  for (Node* child : root.children()) Register(*child);
}

void Box2DWorld::Add(Collider& c) {
  if (c.shape == Collider::Shape::Polygon) CheckPolygon(c);
  Node& node = c.node();
  auto entry = std::make_unique<Entry>();
  Entry& e = *entry;
  e.collider = &c;
  e.enabled = c.enabled() && node.activeInHierarchy();
  e.version = node.transformVersion();
  e.scale = node.lossyScale();

  b2BodyDef def;
  def.type = node.getComponent<Rigidbody>() ? b2_dynamicBody : b2_staticBody;
  def.fixedRotation = true;
  def.allowSleep = false;  // a sleeping body silently stops reporting contacts
  def.gravityScale = 0;
  def.enabled = e.enabled;
  e.body = world_->CreateBody(&def);
  BuildFixtures(e);
  PlaceBody(e);

  byCollider_[&c] = &e;
  entries_.push_back(std::move(entry));
  Attach(c, this);
}

void Box2DWorld::BuildFixtures(Entry& e) {
  while (b2Fixture* f = e.body->GetFixtureList()) e.body->DestroyFixture(f);

  const Collider& c = *e.collider;
  const Vec2 s = e.scale;
  const float ax = std::abs(s.x), ay = std::abs(s.y);
  b2FixtureDef fd;
  fd.density = 1;
  fd.friction = 0;
  fd.isSensor = c.isTrigger;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);

  auto addBox = [&](float hx, float hy) {
    if (hx < kMinHalfExtent || hy < kMinHalfExtent) return;
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    fd.shape = &box;
    e.body->CreateFixture(&fd);
  };
  auto addCircle = [&](float r, float y) {
    if (r < kMinHalfExtent) return;
    b2CircleShape circle;
    circle.m_radius = r;
    circle.m_p.Set(0, y);
    fd.shape = &circle;
    e.body->CreateFixture(&fd);
  };

  switch (c.shape) {
    case Collider::Shape::Box:
      addBox(std::abs(c.size.x) * ax / 2, std::abs(c.size.y) * ay / 2);
      break;
    case Collider::Shape::Circle:
      addCircle(std::abs(c.radius) * std::max(ax, ay), 0);
      break;
    case Collider::Shape::Capsule: {
      // Vertical: a box between two half-circle caps; no taller than wide is a circle.
      const float w = std::abs(c.size.x) * ax, h = std::abs(c.size.y) * ay;
      if (h <= w) {
        addCircle(w / 2, 0);
      } else {
        const float half = (h - w) / 2;
        addBox(w / 2, half);
        addCircle(w / 2, half);
        addCircle(w / 2, -half);
      }
      break;
    }
    case Collider::Shape::Polygon: {
      // Signed scale: a mirrored node mirrors its outline.
      b2Vec2 pts[b2_maxPolygonVertices];
      const int n = static_cast<int>(std::min<size_t>(c.points.size(), b2_maxPolygonVertices));
      for (int i = 0; i < n; ++i) pts[i].Set(c.points[i].x * s.x, c.points[i].y * s.y);
      if (n < 3 || IsDegenerate(pts, n)) break;
      b2PolygonShape poly;
      poly.Set(pts, n);
      fd.shape = &poly;
      e.body->CreateFixture(&fd);
      break;
    }
  }
}

void Box2DWorld::PlaceBody(Entry& e) {
  const Node& node = e.collider->node();
  const Vec3 p = node.transformPoint(Vec3(e.collider->offset));
  e.body->SetTransform(b2Vec2(p.x, p.y), node.rotation() * kDegToRad);
  if (e.body->GetType() == b2_dynamicBody) {
    e.body->SetLinearVelocity(b2Vec2(0, 0));
    e.body->SetAngularVelocity(0);
    e.body->SetAwake(true);
  }
}

void Box2DWorld::ApplyEnabled(Entry& e) {
  const bool on = e.collider->enabled() && e.collider->node().activeInHierarchy();
  if (on == e.enabled) return;
  e.enabled = on;
  // Box2D ends the body's contacts when it is switched off (exit events) and finds
  // them again in the next step after it is switched on (enter events).
  e.body->SetEnabled(on);
}

void Box2DWorld::Unregister(Collider& c) {
  auto it = byCollider_.find(&c);
  if (it == byCollider_.end()) return;
  Entry* e = it->second;
  // Destroying the body ends its contacts: the counters drop, and a moving node whose
  // own collider goes is told its touches ended. News about `c` itself is dropped.
  world_->DestroyBody(e->body);
  std::erase_if(queue_, [&](const Event& ev) { return ev.other == &c; });
  if (delivering_)
    for (Event& ev : *delivering_)
      if (ev.other == &c) ev.other = nullptr;
  std::erase_if(touching_, [&](const auto& kv) { return std::get<1>(kv.first) == &c; });
  byCollider_.erase(it);
  std::erase_if(entries_, [&](const auto& p) { return p.get() == e; });
  Attach(c, nullptr);
}

void Box2DWorld::ColliderEnabledChanged(Collider&) {
  // Nothing to note: Sync compares every collider's switch and node activity with its
  // body anyway (activity has no notification), and runs before every step and every
  // overlap test.
}

void Box2DWorld::Sync() {
  for (auto& entry : entries_) {
    Entry& e = *entry;
    const Node& node = e.collider->node();
    const unsigned long v = node.transformVersion();
    if (v != e.version) {
      e.version = v;
      const Vec2 s = node.lossyScale();
      if (!(s == e.scale)) {
        e.scale = s;
        BuildFixtures(e);
      }
      PlaceBody(e);  // a teleport: moved before it is switched on, never swept
    }
    ApplyEnabled(e);
  }
}

void Box2DWorld::Step(float dt) { world_->Step(dt, kVelocityIterations, kPositionIterations); }

void Box2DWorld::CountContact(b2Contact* contact, int delta) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  const bool trigger = fa->IsSensor() || fb->IsSensor();
  if (fa->GetBody()->GetType() == b2_dynamicBody) CountSide(fa, fb, trigger, delta);
  if (fb->GetBody()->GetType() == b2_dynamicBody) CountSide(fb, fa, trigger, delta);
}

void Box2DWorld::CountSide(b2Fixture* self, b2Fixture* other, bool trigger, int delta) {
  Collider* me = ColliderOf(self);
  Collider* them = ColliderOf(other);
  if (!me || !them) return;
  const PairKey key{&me->node(), them, trigger};
  auto it = touching_.find(key);
  if (delta > 0) {
    if (it == touching_.end()) {
      touching_.emplace(key, 1);
      Queue({&me->node(), them, true, trigger});
    } else {
      ++it->second;
    }
  } else if (it != touching_.end()) {
    if (--it->second == 0) {
      touching_.erase(it);
      Queue({&me->node(), them, false, trigger});
    }
  }
}

void Box2DWorld::Queue(const Event& ev) {
  // An exit and an enter of the same pair before anyone heard of the first cancel out
  // (a shape rebuilt, or a capsule sliding from one of its parts to the next).
  for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
    if (it->self != ev.self || it->other != ev.other || it->trigger != ev.trigger) continue;
    if (it->enter != ev.enter) {
      queue_.erase(std::next(it).base());
      return;
    }
    break;
  }
  queue_.push_back(ev);
}

void Box2DWorld::Dispatch() {
  if (delivering_) return;  // a callback asked for delivery: the outer loop goes on
  std::vector<Event> batch;
  batch.swap(queue_);
  delivering_ = &batch;
  for (size_t i = 0; i < batch.size(); ++i) {
    Node* self = batch[i].self;
    for (Behaviour* b : self->getComponents<Behaviour>()) {
      // Read afresh each time: an earlier callback may have unregistered the collider.
      const Event ev = batch[i];
      if (!ev.other) break;
      if (ev.trigger)
        ev.enter ? b->OnTriggerEnter(*ev.other) : b->OnTriggerExit(*ev.other);
      else
        ev.enter ? b->OnCollisionEnter(*ev.other) : b->OnCollisionExit(*ev.other);
    }
  }
  delivering_ = nullptr;
}

bool Box2DWorld::OverlapCircle(Vec2 center, float radius) {
  Sync();  // nodes may have moved since the last step
  const float r = std::max(radius, 0.0f);

  struct Query final : b2QueryCallback {
    b2CircleShape circle;
    b2Transform at;
    bool hit = false;
    bool ReportFixture(b2Fixture* f) override {
      const b2Shape* shape = f->GetShape();
      for (int child = 0; child < shape->GetChildCount(); ++child)
        if (b2TestOverlap(&circle, 0, shape, child, at, f->GetBody()->GetTransform())) {
          hit = true;
          return false;
        }
      return true;
    }
  } query;
  query.circle.m_radius = r;
  query.at = b2Transform(b2Vec2(center.x, center.y), b2Rot(0));
  b2AABB box;
  box.lowerBound.Set(center.x - r, center.y - r);
  box.upperBound.Set(center.x + r, center.y + r);
  world_->QueryAABB(&query, box);
  return query.hit;
}

std::unique_ptr<PhysicsWorld> CreateBox2DWorld() { return std::make_unique<Box2DWorld>(); }

}  // namespace eng
