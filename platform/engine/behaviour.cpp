// Behaviours: delayed calls, routines and the method table, forwarded to the scene.
#include "platform/engine/behaviour.h"

#include "platform/engine/scene.h"

namespace eng {

void Behaviour::Invoke(const std::string& method, float delaySeconds) { scene().Invoke(this, method, delaySeconds, 0); }

void Behaviour::InvokeRepeating(const std::string& method, float delaySeconds, float repeatSeconds) {
  scene().Invoke(this, method, delaySeconds, repeatSeconds);
}

void Behaviour::CancelInvoke(const std::string& method) { scene().CancelInvoke(this, method); }

bool Behaviour::IsInvoking(const std::string& method) const { return scene().IsInvoking(this, method); }

RoutineHandle Behaviour::StartRoutine(Routine routine) { return scene().StartRoutine(this, std::move(routine)); }

void Behaviour::StopRoutine(RoutineHandle handle) { scene().StopRoutine(handle); }

void Behaviour::StopAllRoutines() { scene().StopRoutines(this); }

bool Behaviour::CallMethod(const std::string& name) {
  auto it = methods_.find(name);
  if (it == methods_.end() || !it->second) return false;
  // Copy: the method may re-register itself (or others) while it runs.
  std::function<void()> fn = it->second;
  fn();
  return true;
}

}  // namespace eng
