// Looping property animations on a node: named clips of keyframes for local position
// offset, rotation, scale or picture alpha, played by the engine every frame.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/behaviour.h"

namespace eng {

class Animation : public Component {
 public:
  enum class Property { OffsetX, OffsetY, Rotation, ScaleX, ScaleY, Alpha };
  struct Key {
    float time;
    float value;
  };
  struct Track {
    Property property;
    std::vector<Key> keys;  // sorted by time; the clip loops over the last key's time
  };
  struct Clip {
    std::string name;
    std::vector<Track> tracks;
    float length = 1;
  };

  std::vector<Clip> clips;
  void Play(const std::string& clipName);  // starts (or restarts) a clip, looping
  void Stop();
  bool playing() const { return current_ >= 0; }
  const std::string& currentClip() const;

  // Advances by dt (scaled) and applies the tracks; called by the scene every frame.
  void Tick(float dt);

 private:
  int current_ = -1;
  float t_ = 0;
  Vec3 basePos_{};
  float baseRot_ = 0;
  Vec2 baseScale_{1, 1};
  bool haveBase_ = false;
  Vec2 offset_{};  // the offset applied so far (removed before the next one is added)
  void Restore();
};

}  // namespace eng
