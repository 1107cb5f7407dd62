// Sliding blocks: a sweep of mapsize units from the start position and back, landing
// exactly on each end when it turns.
#include "course/moving_block.h"

#include "platform/engine/scene.h"

void MovingBlockScr::Start() { startPos = node().localPosition().xy(); }

void MovingBlockScr::FixedUpdate() {
  if (!canMove) return;
  eng::Node& n = node();
  const float step = cspeed * scene().time().fixedDeltaTime;
  eng::Vec3 p = n.localPosition();
  const float far = isLeft ? startPos.x + static_cast<float>(mapsize) : startPos.x - static_cast<float>(mapsize);
  if (movingRight) {
    p.x += step;
    // Rightwards ends at the far end for a left block, at the start for a right one.
    const float end = isLeft ? far : startPos.x;
    if (p.x >= end) {
      movingRight = false;
      p.x = end;
      p.y = startPos.y;
    }
  } else {
    p.x -= step;
    const float end = isLeft ? startPos.x : far;
    if (p.x <= end) {
      movingRight = true;
      p.x = end;
      p.y = startPos.y;
    }
  }
  n.setLocalPosition(p);
}
