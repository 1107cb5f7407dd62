// The heart icon's quarter turn: 90 one-degree clockwise steps a frame apart, then the
// exact end orientation so that rounding never builds up.
#include "progress/heart_plus.h"

#include "platform/engine/node.h"

HeartPlusAnimScr::HeartPlusAnimScr() { RegisterMethod("DoAnimation", [this] { DoAnimation(); }); }

void HeartPlusAnimScr::Start() {
  if (!transf) transf = &node();
  InvokeRepeating("DoAnimation", 10, 20);
}

void HeartPlusAnimScr::DoAnimation() { StartRoutine(Animation()); }

eng::Routine HeartPlusAnimScr::Animation() {
  eng::Node* icon = transf ? transf : &node();
  const float target = icon->localRotation() - 90;
  for (int i = 0; i < 90; ++i) {
    icon->rotate(-1);
    co_await eng::WaitSeconds(0.01f);
  }
  icon->setLocalRotation(target);
}
