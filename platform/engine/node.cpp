// Scene node transforms and hierarchy.
#include "platform/engine/node.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/scene.h"

namespace eng {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Applies rotation (degrees) and scale to a local offset.
Vec2 RotateScale(Vec2 p, float deg, Vec2 s) {
  float x = p.x * s.x, y = p.y * s.y;
  if (deg == 0) return {x, y};
  float c = std::cos(deg * kDegToRad), sn = std::sin(deg * kDegToRad);
  return {x * c - y * sn, x * sn + y * c};
}
}  // namespace

Scene& Component::scene() const { return node_->scene(); }

Node::Node(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

// Bumps the whole subtree, because the world transform of each descendant is computed through this
// node.
void Node::touch() {
  ++version_;
  for (Node* c : children_) c->touch();
}

void Node::setLocalPosition(Vec3 p) {
  localPos_ = p;
  touch();
}

// Scales, rotates, then translates, and hands the result up the parent chain. With scale 2,
// rotation 90 and position (5, 0), local (1, 0) becomes (2, 0), then (0, 2), then (5, 2). Depth is
// only added, never scaled.
Vec3 Node::transformPoint(Vec3 local) const {
  Vec2 p = RotateScale(local.xy(), localRot_, localScale_);
  Vec3 inParent{localPos_.x + p.x, localPos_.y + p.y, localPos_.z + local.z};
  return parent_ ? parent_->transformPoint(inParent) : inParent;
}

// Recurses to the root first, so the outermost transform is undone first; each level then reverses
// translation, rotation and scale in that order.
Vec3 Node::inverseTransformPoint(Vec3 world) const {
  Vec3 inParent = parent_ ? parent_->inverseTransformPoint(world) : world;
  Vec2 d{inParent.x - localPos_.x, inParent.y - localPos_.y};
  if (localRot_ != 0) {
    float c = std::cos(-localRot_ * kDegToRad), s = std::sin(-localRot_ * kDegToRad);
    d = {d.x * c - d.y * s, d.x * s + d.y * c};
  }
  // A zero scale divides by 1 instead, which keeps the result free of infinities, but a point on
  // that axis does not survive the round trip.
  float sx = localScale_.x != 0 ? localScale_.x : 1, sy = localScale_.y != 0 ? localScale_.y : 1;
  return {d.x / sx, d.y / sy, inParent.z - localPos_.z};
}

Vec3 Node::position() const { return parent_ ? parent_->transformPoint(localPos_) : localPos_; }

void Node::setPosition(Vec3 world) { setLocalPosition(parent_ ? parent_->inverseTransformPoint(world) : world); }

void Node::setLocalRotation(float degrees) {
  localRot_ = degrees;
  touch();
}

// Angles are summed without wrapping: 350 under 20 reads 370.
float Node::rotation() const { return parent_ ? parent_->rotation() + localRot_ : localRot_; }

void Node::setRotation(float worldDegrees) {
  setLocalRotation(parent_ ? worldDegrees - parent_->rotation() : worldDegrees);
}

void Node::setLocalScale(Vec2 s) {
  localScale_ = s;
  touch();
}

Vec2 Node::lossyScale() const {
  if (!parent_) return localScale_;
  Vec2 p = parent_->lossyScale();
  return {p.x * localScale_.x, p.y * localScale_.y};
}

void Node::setActive(bool on) {
  if (active_ == on) return;
  active_ = on;
  touch();
  scene_->NoteStructureChange();
}

bool Node::activeInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->active_) return false;
  return true;
}

void Node::setParent(Node* parent, bool keepWorld) {
  if (parent == parent_) return;
  for (const Node* p = parent; p; p = p->parent_)
    if (p == this) return;  // under itself or its own descendant: would make a loop
  // World values are taken before relinking, since they are computed through parent_.
  Vec3 world = position();
  float worldRot = rotation();
  Vec2 worldScale = lossyScale();
  auto& roots = const_cast<std::vector<Node*>&>(scene_->roots());
  auto& from = parent_ ? parent_->children_ : roots;
  // The old list is chosen through parent_, so this must come before parent_ changes. A node just
  // made by CreateNode with a parent is in no list yet, and nothing is erased.
  from.erase(std::remove(from.begin(), from.end(), this), from.end());
  parent_ = parent;
  (parent_ ? parent_->children_ : roots).push_back(this);
  if (keepWorld) {
    // Scale first: the position is solved through the new chain, scale included.
    Vec2 ps = parent_ ? parent_->lossyScale() : Vec2{1, 1};
    // A world scale of 6 under a parent scale of 2 gives local 3. A zero parent scale cannot be
    // divided out, so the world scale is stored as is.
    localScale_ = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y};
    setRotation(worldRot);
    setPosition(world);
  }
  touch();
  scene_->NoteStructureChange();
}

Node* Node::find(const std::string& name) {
  if (name_ == name) return this;
  for (Node* c : children_)
    if (Node* f = c->find(name)) return f;
  return nullptr;
}

int Node::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots();
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

unsigned long Node::transformVersion() const { return version_; }

// The owner link and the list entry come before OnComponentAdded, which may run Awake() at once;
// that code can already use node() and getComponent().
void Node::attach(std::unique_ptr<Component> c) {
  c->node_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  scene_->NoteStructureChange();
  scene_->OnComponentAdded(*raw);
}

}  // namespace eng
