// Per-frame input: edges of the back key and the pointer, and the eased "Horizontal" axis.
#include "platform/engine/input.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng {

namespace {
float MoveTowards(float from, float to, float maxStep) {
  if (std::fabs(to - from) <= maxStep) return to;
  return from + (to > from ? maxStep : -maxStep);
}
}  // namespace

void Input::BeginFrame(float unscaledDt) {
  backDown_ = std::exchange(backPending_, false);
  pointerDown_ = std::exchange(pressPending_, false);
  pointerUp_ = std::exchange(releasePending_, false);
  pointerHeld_ = held_;

  float dt = std::isfinite(unscaledDt) && unscaledDt > 0 ? unscaledDt : 0;
  float target = std::isfinite(axisTarget_) ? std::clamp(axisTarget_, -1.0f, 1.0f) : 0;
  float value = axis_;
  if (target != 0) {
    // Pressing the other way snaps to 0 first, then eases towards the new side.
    if ((target > 0 && value < 0) || (target < 0 && value > 0)) value = 0;
    value = MoveTowards(value, target, kAxisSensitivity * dt);
  } else {
    value = MoveTowards(value, 0, kAxisSensitivity * dt);
  }
  axis_ = std::clamp(value, -1.0f, 1.0f);
}

}  // namespace eng
