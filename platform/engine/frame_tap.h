// A tap on the frame loop: called once a frame after the input edges are known and
// before the UI or the game act on them. A recorder reads what the frame will use; a
// player of a recording puts the recorded input and clocks in place instead.
#pragma once

namespace eng {

class Scene;

class FrameTap {
 public:
  virtual ~FrameTap() = default;
  // realDt is the frame time the scene was given; the scene's time and input are this
  // frame's and may be changed.
  virtual void OnFrameInput(Scene& scene, float realDt) = 0;
};

}  // namespace eng
