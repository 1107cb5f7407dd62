// Sound for headless runs and tests: the game's clips by name, players that keep their
// volume, and a log of what was played; nothing is heard.
#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/sdl/sound_synth.h"

namespace eng {

namespace {

// Each player keeps references to the clip table and log of the SilentAudio that made it, so it
// must not outlive that object. All players of one system append to the same log, in call order.
class SilentPlayer : public SoundPlayer {
 public:
  SilentPlayer(std::vector<std::string>& log, const std::vector<SoundClip>& clips, float volume)
      : log_(log), clips_(clips) {
    SetVolume(volume);
  }
  // NaN is caught first because std::clamp would hand it back unchanged. Otherwise 1.5 is kept as
  // 1 and -0.2 as 0.
  void SetVolume(float v) override { volume_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
  float volume() const override { return volume_; }
  void PlayOneShot(const SoundClip& clip) override { Record(clip); }
  void PlayLoop(const SoundClip& clip) override { Record(clip); }
  void Stop() override {}

 private:
  // Only the id counts: the logged name comes from the table, so a clip with the default id -1, or
  // one past the end, leaves no entry.
  void Record(const SoundClip& clip) {
    if (clip.id >= 0 && clip.id < static_cast<int>(clips_.size()))
      log_.push_back(clips_[static_cast<size_t>(clip.id)].name);
  }
  std::vector<std::string>& log_;
  const std::vector<SoundClip>& clips_;
  float volume_ = 1;
};

class SilentAudio : public AudioSystem {
 public:
  SilentAudio() {
    const auto& names = synth::ClipNames();
    // The id is the clip's index in clips_, which Record relies on.
    for (size_t i = 0; i < names.size(); ++i) clips_.push_back({names[i], static_cast<int>(i)});
  }
  const SoundClip* Clip(const std::string& name) const override {
    for (const SoundClip& c : clips_)
      if (c.name == name) return &c;
    return nullptr;
  }
  SoundPlayer& CreatePlayer(float initialVolume) override {
    // Held by pointer so that references handed out earlier survive the vector growing.
    players_.push_back(std::make_unique<SilentPlayer>(log_, clips_, initialVolume));
    return *players_.back();
  }
  const std::vector<std::string>& playLog() const override { return log_; }

 private:
  std::vector<SoundClip> clips_;
  std::vector<std::unique_ptr<SilentPlayer>> players_;
  std::vector<std::string> log_;
};

}  // namespace

std::unique_ptr<AudioSystem> CreateSilentAudio() { return std::make_unique<SilentAudio>(); }

}  // namespace eng
