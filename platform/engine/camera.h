// The orthographic camera: what part of the world the screen shows, and the sky colour.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

namespace eng {

class Camera : public Component {
 public:
  float orthographicSize = 5;  // half the visible height, world units
  Color backgroundColor{0.2f, 0.3f, 0.5f, 1};

  // Width / height of the screen the camera draws to.
  float aspect() const;
  // Screen pixels (origin top left) to world coordinates on the z = 0 plane.
  Vec3 ScreenToWorldPoint(Vec2 screen) const;
  Vec2 WorldToScreenPoint(Vec3 world) const;
};

}  // namespace eng
