// Mixing the channels: each sounding channel adds its samples times its volume into a
// float sum (a plain loop the compiler vectorises), which is clamped to 16 bits and
// written to both sides.
#include "platform/sdl/mixer.h"

#include <algorithm>
#include <cmath>

namespace eng {

// Keeps a table of clips and a table of channels, both sized here once, a negative count giving an
// empty table. Play only notes a clip number, position 0 and a start number on a channel, and
// Publish fills the clip's slot. Mix brings the two together by looking the slot up afresh in each
// call, so they may come in either order. The mutex guards both tables and the start counter.
Mixer::Mixer(int channels, int clips)
    : channels_(static_cast<size_t>(std::max(0, channels))), clips_(static_cast<size_t>(std::max(0, clips))) {}

void Mixer::Publish(int clip, Samples samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clip >= 0 && clip < static_cast<int>(clips_.size())) clips_[static_cast<size_t>(clip)] = std::move(samples);
}

bool Mixer::ready(int clip) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clip >= 0 && clip < static_cast<int>(clips_.size()) && clips_[static_cast<size_t>(clip)] != nullptr;
}

void Mixer::Play(int channel, int clip, bool loop, float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Valid(channel) || clip < 0 || clip >= static_cast<int>(clips_.size())) return;
  // Replacing the whole Channel also resets pos and takes a fresh start number, so a restarted
  // sound counts as the newest for Oldest.
  channels_[static_cast<size_t>(channel)] = Channel{clip, loop, volume, 0, ++starts_};
}

void Mixer::SetVolume(int channel, float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Valid(channel)) channels_[static_cast<size_t>(channel)].volume = volume;
}

void Mixer::Halt(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t c = 0; c < channels_.size(); ++c)
    if (channel < 0 || static_cast<int>(c) == channel) channels_[c].clip = -1;
}

bool Mixer::Playing(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Valid(channel) && channels_[static_cast<size_t>(channel)].clip >= 0;
}

int Mixer::Playing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(channels_.begin(), channels_.end(), [](const Channel& c) { return c.clip >= 0; }));
}

int Mixer::Oldest(int first) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int oldest = -1;
  for (int c = std::max(0, first); c < static_cast<int>(channels_.size()); ++c) {
    const Channel& ch = channels_[static_cast<size_t>(c)];
    // Start numbers rise with each Play, so the smallest is the oldest: starts 7, 5 and 9 on
    // channels 2, 3 and 4 give channel 3. Channels waiting for their clip count too.
    if (ch.clip >= 0 && (oldest < 0 || ch.started < channels_[static_cast<size_t>(oldest)].started)) oldest = c;
  }
  return oldest;
}

void Mixer::Mix(std::int16_t* out, int frames) {
  if (frames <= 0) return;
  const auto n = static_cast<size_t>(frames);
  sum_.assign(n, 0.0f);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    float* sum = sum_.data();
    for (Channel& ch : channels_) {
      if (ch.clip < 0) continue;
      const Samples& clip = clips_[static_cast<size_t>(ch.clip)];
      if (!clip) continue;  // still being made: it starts from its beginning once it is here
      const std::int16_t* s = clip->data();
      const size_t len = clip->size();
      const float v = ch.volume;
      size_t done = 0;
      // A pass copies up to the end of the clip or of the buffer: a looping clip of 100 samples at
      // position 90 fills 256 frames as 10 + 100 + 100 + 46 and stops at position 46.
      while (done < n && ch.clip >= 0) {
        if (ch.pos >= len) {
          // Without the test for length 0 an empty looping clip would take nothing on each pass
          // and never leave this loop, with the lock held.
          if (!ch.loop || len == 0) {
            ch.clip = -1;
            break;
          }
          ch.pos = 0;
        }
        const size_t take = std::min(n - done, len - ch.pos);
        const std::int16_t* src = s + ch.pos;
        float* dst = sum + done;
        for (size_t i = 0; i < take; ++i) dst[i] += static_cast<float>(src[i]) * v;
        done += take;
        ch.pos += take;
      }
      // A clip that ends exactly with the buffer frees its channel now, not at the next call.
      if (ch.clip >= 0 && !ch.loop && ch.pos >= len) ch.clip = -1;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const float clamped = std::clamp(sum_[i], -32768.0f, 32767.0f);
    const auto s = static_cast<std::int16_t>(std::lrint(clamped));
    out[2 * i] = s;
    out[2 * i + 1] = s;
  }
}

}  // namespace eng
