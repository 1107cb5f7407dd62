// Looping keyframe animations: offsets of the local position, rotation and scale
// relative to where the node was when the clip started, and picture alpha.
#include "platform/engine/animation.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/picture.h"

namespace eng {

namespace {
float Sample(const std::vector<Animation::Key>& keys, float t) {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    const auto& a = keys[i - 1];
    const auto& b = keys[i];
    if (t <= b.time) {
      float span = b.time - a.time;
      return span > 0 ? Lerp(a.value, b.value, (t - a.time) / span) : b.value;
    }
  }
  return keys.back().value;
}

float ClipLength(const Animation::Clip& clip) {
  if (clip.length > 0) return clip.length;
  float last = 0;
  for (auto& tr : clip.tracks)
    if (!tr.keys.empty()) last = std::max(last, tr.keys.back().time);
  return last;
}
}  // namespace

void Animation::Play(const std::string& clipName) {
  for (size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].name != clipName) continue;
    Restore();
    current_ = static_cast<int>(i);
    t_ = 0;
    return;
  }
  std::fprintf(stderr, "vaylo: animation clip \"%s\" not found\n", clipName.c_str());
}

void Animation::Stop() {
  current_ = -1;
  t_ = 0;
  haveBase_ = false;
  offset_ = {};
}

const std::string& Animation::currentClip() const {
  static const std::string none;
  return current_ >= 0 ? clips[static_cast<size_t>(current_)].name : none;
}

// Puts the node back where the running clip found it (before a restart).
void Animation::Restore() {
  if (!haveBase_) return;
  Node& n = node();
  Vec3 p = n.localPosition();
  n.setLocalPosition({p.x - offset_.x, p.y - offset_.y, p.z});
  n.setLocalRotation(baseRot_);
  n.setLocalScale(baseScale_);
  haveBase_ = false;
  offset_ = {};
}

void Animation::Tick(float dt) {
  if (current_ < 0 || static_cast<size_t>(current_) >= clips.size()) return;
  const Clip& clip = clips[static_cast<size_t>(current_)];
  Node& n = node();
  if (!haveBase_) {
    // Taken at the first frame, so that a position set after Play() counts.
    basePos_ = n.localPosition();
    baseRot_ = n.localRotation();
    baseScale_ = n.localScale();
    offset_ = {};
    haveBase_ = true;
  }
  float length = ClipLength(clip);
  t_ += dt;
  if (length > 0) {
    t_ = std::fmod(t_, length);
    if (t_ < 0) t_ += length;
  } else {
    t_ = 0;
  }

  // Offsets are applied as changes, so that the game may move the node meanwhile.
  Vec2 offset = offset_;
  float rot = baseRot_;
  Vec2 scale = baseScale_;
  bool touchRot = false, touchScale = false;
  for (const Track& tr : clip.tracks) {
    if (tr.keys.empty()) continue;
    float v = Sample(tr.keys, t_);
    switch (tr.property) {
      case Property::OffsetX: offset.x = v; break;
      case Property::OffsetY: offset.y = v; break;
      case Property::Rotation: rot = baseRot_ + v; touchRot = true; break;
      case Property::ScaleX: scale.x = baseScale_.x * v; touchScale = true; break;
      case Property::ScaleY: scale.y = baseScale_.y * v; touchScale = true; break;
      case Property::Alpha:
        if (auto* pic = n.getComponent<Picture>()) pic->color.a = v;
        break;
    }
  }
  if (offset.x != offset_.x || offset.y != offset_.y) {
    Vec3 p = n.localPosition();
    n.setLocalPosition({p.x + offset.x - offset_.x, p.y + offset.y - offset_.y, p.z});
    offset_ = offset;
  }
  if (touchRot) n.setLocalRotation(rot);
  if (touchScale) n.setLocalScale(scale);
}

}  // namespace eng
