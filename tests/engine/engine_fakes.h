// Test doubles for the engine suites: a behaviour that logs its life cycle and a
// physics world that records what the scene asks of it.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "platform/physics.h"

namespace enginetest {

using Log = std::vector<std::string>;

// Appends "<name>.<event>" to a shared log for every life-cycle call.
class Probe : public eng::Behaviour {
 public:
  Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Awake() override { Note("Awake"); }
  void Start() override { Note("Start"); }
  void Update() override {
    ++updates;
    Note("Update");
  }
  void FixedUpdate() override {
    ++fixedUpdates;
    Note("FixedUpdate");
  }
  int updates = 0, fixedUpdates = 0;

 private:
  void Note(const char* what) {
    if (log_) log_->push_back(name_ + "." + what);
  }
  Log* log_;
  std::string name_;
};

// Records Register/Sync/Step/Dispatch in order (into an optional log) and counts steps.
class FakePhysics : public eng::PhysicsWorld {
 public:
  explicit FakePhysics(Log* log = nullptr) : log_(log) {}
  void Register(eng::Node& root) override {
    registered.push_back(root.name());
    Note("physics.Register " + root.name());
  }
  void Unregister(eng::Collider&) override {}
  void Sync() override { Note("physics.Sync"); }
  void Step(float dt) override {
    ++steps;
    lastStep = dt;
    Note("physics.Step");
  }
  void Dispatch() override { Note("physics.Dispatch"); }
  bool OverlapCircle(eng::Vec2, float) override { return false; }
  void ColliderEnabledChanged(eng::Collider&) override {}

  int steps = 0;
  float lastStep = 0;
  std::vector<std::string> registered;

 private:
  void Note(const std::string& s) {
    if (log_) log_->push_back(s);
  }
  Log* log_;
};

}  // namespace enginetest
