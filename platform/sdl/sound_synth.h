// The game's sounds, generated at start-up instead of shipped as files: a small
// synthesiser (sine, square, triangle and noise voices with envelopes) and a WAV writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng::synth {

constexpr int kSampleRate = 44100;

// Mono 16-bit samples at kSampleRate.
struct Pcm {
  std::vector<std::int16_t> samples;
  double seconds() const { return static_cast<double>(samples.size()) / kSampleRate; }
};

// Names of the clips the game plays, in a fixed order.
const std::vector<std::string>& ClipNames();

// Length of each clip, in samples.
constexpr int kClickSamples = kSampleRate * 6 / 100;     // 60 ms
constexpr int kCrashSamples = kSampleRate * 7 / 10;      // 0.7 s
constexpr int kPickupSamples = kSampleRate * 45 / 100;   // 0.45 s
constexpr int kMusicSamples = kSampleRate * 32;          // 16 bars of 4/4 at 120 bpm, two sections
constexpr int kChimeSamples = kSampleRate * 9 / 10;      // 0.9 s
constexpr int kBestSamples = kSampleRate * 13 / 10;      // 1.3 s
constexpr int kStormSamples = kSampleRate * 4;           // 4 s
constexpr int kWhooshSamples = kSampleRate * 6 / 10;     // 0.6 s

Pcm Click();   // a short bright tick
Pcm Crash();   // the balloon's pop: a bright snap over a rubbery low thump
Pcm Pickup();  // a rising two-tone chime
Pcm Music();   // a gentle melody over a bass line, an 8-bar verse and an 8-bar bridge; loops without a seam
Pcm Chime();   // a new phase: three rising bell notes
Pcm Best();    // a new best: a bright arpeggio and a held chord
Pcm Storm();   // storm ambience: rain hiss under a rolling rumble
Pcm Whoosh();  // a gust of wind: filtered noise swelling and falling
// One of the above by name; empty for an unknown name.
Pcm Synthesize(const std::string& name);

// A complete RIFF/WAVE file (PCM, 16-bit, mono) holding `pcm`.
std::vector<std::uint8_t> EncodeWav(const Pcm& pcm);

}  // namespace eng::synth
