// The game's own sound mixer: a fixed set of channels, each playing one of the clips
// (mono 16-bit at 44.1 kHz) once or in a loop at its own volume, summed into the stereo
// 16-bit buffer SDL's audio callback asks for. A clip may still be being made when it is
// asked for: its channel waits and starts the clip from the beginning as soon as it is
// handed over, so no sound is lost. Every call is safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace eng {

class Mixer {
 public:
  using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

  Mixer(int channels, int clips);

  // The finished samples of a clip; channels waiting for it start now.
  void Publish(int clip, Samples samples);
  bool ready(int clip) const;

  // Starts `clip` on `channel` from its beginning (replacing what played there).
  void Play(int channel, int clip, bool loop, float volume);
  void SetVolume(int channel, float volume);
  // Silences one channel, or every channel with -1.
  void Halt(int channel);
  // Whether the channel is sounding or waiting for its clip; Playing(-1) counts them.
  bool Playing(int channel) const;
  int Playing() const;
  // Among channels first..last-1, the one whose sound started longest ago, or -1.
  int Oldest(int first) const;

  // Fills `frames` stereo frames (interleaved left, right) and moves every channel on.
  void Mix(std::int16_t* out, int frames);

 private:
  struct Channel {
    int clip = -1;  // -1: silent
    bool loop = false;
    float volume = 1;
    size_t pos = 0;
    std::uint64_t started = 0;  // order of starting, for Oldest
  };
  bool Valid(int channel) const { return channel >= 0 && channel < static_cast<int>(channels_.size()); }

  mutable std::mutex mutex_;
  std::vector<Channel> channels_;
  std::vector<Samples> clips_;
  std::vector<float> sum_;
  std::uint64_t starts_ = 0;
};

}  // namespace eng
