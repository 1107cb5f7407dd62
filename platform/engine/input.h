// Input state for one frame, as the game reads it. A backend (SDL or the headless
// runner) feeds raw events in; the engine derives the per-frame edges and the eased
// "Horizontal" axis at the start of each frame.
#pragma once

#include "platform/engine/math.h"

namespace eng {

// What the game reads from the input in one frame, as a whole: a recorder keeps it, a
// player puts it back.
struct InputState {
  float axis = 0;
  Vec3 accel{};
  Vec2 pointer{};
  bool pointerDown = false, pointerHeld = false, pointerUp = false, backDown = false;
};

class Input {
 public:
  // Easing of the virtual axis, units per second (towards the target and back to 0).
  static constexpr float kAxisSensitivity = 3.0f;

  // --- what the game reads ---
  bool backDown() const { return backDown_; }          // back key went down this frame
  bool pointerDown() const { return pointerDown_; }    // primary pointer went down this frame
  bool pointerHeld() const { return pointerHeld_; }    // primary pointer is down
  bool pointerUp() const { return pointerUp_; }        // primary pointer went up this frame
  Vec2 pointerPosition() const { return pointer_; }    // screen pixels, origin top left
  Vec3 acceleration() const { return accel_; }         // device accelerometer (0 on a desktop)
  float horizontal() const { return axis_; }           // the "Horizontal" axis, -1..1

  // --- what backends feed ---
  void pressBack() { backPending_ = true; }
  void pointerPress(Vec2 screen) { pointer_ = screen; pressPending_ = true; held_ = true; }
  void pointerMove(Vec2 screen) { pointer_ = screen; }
  void pointerRelease() { releasePending_ = true; held_ = false; }
  void setAccelerometer(Vec3 a) { accel_ = a; }
  // Target of the axis from keys or a stick, -1..1. Several sources: the backend sums them.
  void setHorizontalTarget(float target) { axisTarget_ = target; }
  float horizontalTarget() const { return axisTarget_; }
  // Sets the eased axis directly (scripts and tests that want an exact value).
  void setHorizontalExact(float v) { axisTarget_ = v; axis_ = v; }

  // This frame's state as the game reads it, and the same put back (the next frame eases
  // the axis on from the value put back).
  InputState state() const { return {axis_, accel_, pointer_, pointerDown_, pointerHeld_, pointerUp_, backDown_}; }
  void Restore(const InputState& s) {
    axis_ = axisTarget_ = s.axis;
    accel_ = s.accel;
    pointer_ = s.pointer;
    pointerDown_ = s.pointerDown;
    pointerHeld_ = held_ = s.pointerHeld;
    pointerUp_ = s.pointerUp;
    backDown_ = s.backDown;
  }

  // Called by the engine at the start of each frame with the unscaled frame time.
  void BeginFrame(float unscaledDt);

 private:
  bool backDown_ = false, pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
  bool backPending_ = false, pressPending_ = false, releasePending_ = false, held_ = false;
  Vec2 pointer_{};
  Vec3 accel_{};
  float axis_ = 0, axisTarget_ = 0;
};

}  // namespace eng
