// HeartPlusAnimScr: the small heart-plus icon that gives a quarter turn now and then
// (first after 10 s, then every 20 s).
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/routine.h"

class HeartPlusAnimScr : public eng::Behaviour {
 public:
  HeartPlusAnimScr();

  eng::Node* transf = nullptr;  // the icon to turn (its own node unless set otherwise)

  void Start() override;
  void DoAnimation();

 private:
  eng::Routine Animation();
};
