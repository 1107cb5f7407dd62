// BalloonScr: the balloon's link to the manager. Solid contacts end the run (guarded for
// a moment after each crash); trigger zones collect the pickup, run the storm and set
// the wind flags.
#pragma once

#include "platform/engine/behaviour.h"

class GameManagerScr;

class BalloonScr : public eng::Behaviour {
 public:
  BalloonScr();

  GameManagerScr* gameManager = nullptr;  // set when the content is loaded
  bool canDie = true;                     // false for 0.2 s after a contact

  void ResetDeath() { canDie = true; }

  void OnCollisionEnter(eng::Collider& other) override;
  void OnTriggerEnter(eng::Collider& other) override;
  void OnTriggerExit(eng::Collider& other) override;
};
