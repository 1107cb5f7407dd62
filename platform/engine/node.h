// Scene nodes: the tree of positioned objects, and the components attached to them.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/engine/math.h"

namespace eng {

class Node;
class Scene;

// Something attached to a node: a behaviour, a picture, a collider, a widget...
// The node owns its components; a component lives exactly as long as its node.
class Component {
 public:
  virtual ~Component() = default;
  Node& node() const { return *node_; }
  Scene& scene() const;

 private:
  friend class Node;
  Node* node_ = nullptr;
};

// A positioned object of the scene. Position, rotation (signed degrees about the view
// axis, counter-clockwise positive) and scale are local to the parent; world values
// follow the parent chain. Nodes are owned by their Scene and never destroyed while
// it lives, so raw pointers to nodes stay valid for the scene's lifetime.
class Node {
 public:
  Node(Scene& scene, std::string name);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& name() const { return name_; }
  Scene& scene() const { return *scene_; }

  // --- transform ---
  Vec3 localPosition() const { return localPos_; }
  void setLocalPosition(Vec3 p);
  Vec3 position() const;  // world
  void setPosition(Vec3 world);
  float localRotation() const { return localRot_; }
  void setLocalRotation(float degrees);
  float rotation() const;  // world, degrees
  void setRotation(float worldDegrees);
  Vec2 localScale() const { return localScale_; }
  void setLocalScale(Vec2 s);
  Vec2 lossyScale() const;  // world scale (product of the chain)
  // Adds `degrees` to the local rotation (a turn about the view axis in own space).
  void rotate(float degrees) { setLocalRotation(localRot_ + degrees); }
  void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
  Vec3 transformPoint(Vec3 local) const;         // local -> world
  Vec3 inverseTransformPoint(Vec3 world) const;  // world -> local

  // --- activity ---
  bool activeSelf() const { return active_; }
  void setActive(bool on);
  bool activeInHierarchy() const;

  // --- hierarchy ---
  Node* parent() const { return parent_; }
  // Re-parents, keeping the world position when keepWorld is true.
  void setParent(Node* parent, bool keepWorld = true);
  size_t childCount() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  const std::vector<Node*>& children() const { return children_; }
  // Depth-first search of the subtree (this node included) by name.
  Node* find(const std::string& name);
  int siblingIndex() const;

  // --- components ---
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // First component of type T on this node or any descendant (depth first).
  template <class T>
  T* getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (Node* c : children_)
      if (auto* t = c->getComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Bumped on every transform change of this node or an ancestor; lets the physics
  // backend notice teleports cheaply.
  unsigned long transformVersion() const;

 private:
  void attach(std::unique_ptr<Component> c);
  void touch();

  Scene* scene_;
  std::string name_;
  Vec3 localPos_{};
  float localRot_ = 0;
  Vec2 localScale_{1, 1};
  bool active_ = true;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  unsigned long version_ = 0;
};

}  // namespace eng
