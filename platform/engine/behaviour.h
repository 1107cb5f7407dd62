// Behaviours: components with a life cycle that the frame loop calls, and the
// table of methods that delayed and repeating calls find by name.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/engine/node.h"
#include "platform/engine/routine.h"

namespace eng {

class Collider;

// Life cycle, in the order the engine calls it:
//   Awake()      once, when the scene (or the instantiated template) has been built;
//   Start()      once, before the behaviour's first frame (after every Awake of the scene);
//   FixedUpdate() every physics step; contact callbacks right after the step;
//   Update()     every frame.
// A behaviour on an inactive node (in the hierarchy) gets no Update/FixedUpdate.
class Behaviour : public Component {
 public:
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  // `other` is the collider of the other node; its tag says what was touched.
  virtual void OnCollisionEnter(Collider& /*other*/) {}
  virtual void OnCollisionExit(Collider& /*other*/) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}

  // Delayed and repeating calls, in scaled time, by method name (see RegisterMethod).
  // An unknown name is ignored (with a note on stderr). Cancelling "" cancels them all.
  void Invoke(const std::string& method, float delaySeconds);
  void InvokeRepeating(const std::string& method, float delaySeconds, float repeatSeconds);
  void CancelInvoke(const std::string& method);
  bool IsInvoking(const std::string& method) const;

  // Timed routines owned by this behaviour. The routine runs at once up to its first
  // wait. Stopping the behaviour's routines (or the scene) destroys their frames.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  // Methods reachable by name for Invoke; behaviours register theirs in the constructor.
  void RegisterMethod(const std::string& name, std::function<void()> fn) { methods_[name] = std::move(fn); }
  bool CallMethod(const std::string& name);
  bool HasMethod(const std::string& name) const { return methods_.count(name) != 0; }

  bool started = false;  // set by the engine once Start() has run
  bool awoken = false;   // set by the engine once Awake() has run

 private:
  std::map<std::string, std::function<void()>> methods_;
};

}  // namespace eng
