// Wind visuals: a left-side visual sways right of its rest place and back, a right-side
// one to the left and back; no snap at the turns.
#include "course/wind_anim.h"

#include "platform/engine/node.h"

void WindAnimScr::Start() {
  movingLeft = !isLeft;
  startx = node().position().x;
}

void WindAnimScr::FixedUpdate() {
  eng::Node& n = node();
  eng::Vec3 p = n.position();
  if (isLeft) {
    if (!movingLeft) {
      p.x += speed;
      if (p.x >= startx + 0.1f) movingLeft = true;
    } else {
      p.x -= speed;
      if (p.x <= startx) movingLeft = false;
    }
  } else {
    if (movingLeft) {
      p.x -= speed;
      if (p.x <= startx - 0.1f) movingLeft = false;
    } else {
      p.x += speed;
      if (p.x >= startx) movingLeft = true;
    }
  }
  n.setPosition(eng::Vec3(p.x, p.y, 0));
}
