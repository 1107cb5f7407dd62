// WindAnimScr: the little visual of a wind zone, swaying a tenth of a unit away from its
// rest place and back, a fixed step every physics step.
#pragma once

#include "platform/engine/behaviour.h"

class WindAnimScr : public eng::Behaviour {
 public:
  bool isLeft = false;      // set by the content: the zone is on the left of the shaft
  bool movingLeft = false;  // set before the first frame: opposite of isLeft
  float speed = 0.005f;     // world units per physics step (not scaled by time)
  float startx = 0;         // world x before the first frame

  void Start() override;
  void FixedUpdate() override;
};
