// Autopilot: a steering bot for demos, soak runs and benchmarks. Each frame it reads the
// live course around the balloon and steers for the widest way it can still reach.
#pragma once

#include "course/section_geometry.h"

class GameManagerScr;

// Usage: once a frame, before the scene's frame, feed Steer()'s result to the input as
// the accelerometer x (input().setAccelerometer({Steer(gm), 0, 0})). It is a tilt in
// -0.5..0.5, the range tilt steering accepts; the keyboard axis only reaches 0.25 of
// tilt (Horizontal * 0.25), too slow for the later phases. A result of exactly 0 would
// hand steering to the keyboard axis for that step, so "hold still" is returned as a
// tiny non-zero tilt.
class Autopilot {
 public:
  // How far above the balloon the course is read, world units.
  float lookAhead = 6;
  // Extra room kept around the balloon, world units.
  float margin = 0.08f;

  // Tilt x for this frame, -0.5..0.5. Outside a run it returns a tiny tilt.
  float Steer(const GameManagerScr& gm);

  // True when the balloon's capsule overlaps a solid of the course around it now (a
  // crash, whether or not the game has reacted to it yet). Reads the course afresh.
  bool Touching(const GameManagerScr& gm);

  // The course as last read (for tests and debugging), in world coordinates.
  const course::SectionGeometry& lastCourse() const { return course_; }
  // Where the bot was heading last frame, world x.
  float lastTarget() const { return target_; }

 private:
  void ReadCourse(const GameManagerScr& gm, float balloonY);
  course::SectionGeometry course_;
  float target_ = 0;
};
