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
constexpr int kMusicSamples = kSampleRate * 16;          // 8 bars of 4/4 at 120 bpm

Pcm Click();   // a short bright tick
Pcm Crash();   // a noisy low thump
Pcm Pickup();  // a rising two-tone chime
Pcm Music();   // a gentle 8-bar melody over a bass line; loops without a seam
// One of the above by name; empty for an unknown name.
Pcm Synthesize(const std::string& name);

// A complete RIFF/WAVE file (PCM, 16-bit, mono) holding `pcm`.
std::vector<std::uint8_t> EncodeWav(const Pcm& pcm);

}  // namespace eng::synth
