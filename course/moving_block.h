// MovingBlockScr: a block of an obstacle section that slides to and fro sideways, in the
// section's own space, one physics step at a time.
#pragma once

#include "platform/engine/behaviour.h"
#include "platform/engine/math.h"

class MovingBlockScr : public eng::Behaviour {
 public:
  eng::Vec2 startPos{};     // local position when the block first ran
  bool movingRight = true;  // current direction
  bool isLeft = true;       // true: sweeps from startPos to the right and back; false: to the left
  float cspeed = 0.8f;      // local units per second
  int mapsize = 3;          // length of the sweep
  bool canMove = true;      // the manager stops all blocks while a run is paused

  void Start() override;
  void FixedUpdate() override;
};
