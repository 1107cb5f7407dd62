// The game's sounds, built from a few voices mixed into a float buffer, and a writer
// that wraps samples in a WAV file for the mixer to load.
#include "platform/sdl/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace eng::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

enum class Wave { Sine, Square, Triangle };

// Attack to full level, exponential decay, and a linear fade over the last `release`
// seconds so that every note ends at exactly zero.
struct Envelope {
  double attack = 0.005;
  double decay = 1.0;  // time constant of the exponential fall
  double release = 0.01;
};

double EnvelopeAt(const Envelope& e, double t, double dur) {
  double level = e.attack > 0 ? std::min(1.0, t / e.attack) : 1.0;
  level *= std::exp(-t / e.decay);
  double left = dur - t;
  if (e.release > 0 && left < e.release) level *= std::max(0.0, left / e.release);
  return level;
}

double WaveAt(Wave w, double phase) {  // phase in cycles
  double f = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine: return std::sin(2 * kPi * f);
    case Wave::Square: return f < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle: return f < 0.5 ? 4 * f - 1 : 3 - 4 * f;
  }
  return 0;
}

// Adds a tone from `start` for `dur` seconds, gliding exponentially from f0 to f1 Hz.
void AddTone(std::vector<float>& buf, double start, double dur, double f0, double f1, Wave w, double amp,
             const Envelope& env) {
  auto first = static_cast<size_t>(start * kSampleRate);
  auto count = static_cast<size_t>(dur * kSampleRate);
  double phase = 0, f = f0;
  const double glide = std::pow(f1 / f0, 1.0 / (dur * kSampleRate));  // per sample
  for (size_t k = 0; k < count && first + k < buf.size(); ++k) {
    double t = static_cast<double>(k) / kSampleRate;
    buf[first + k] += static_cast<float>(amp * EnvelopeAt(env, t, dur) * WaveAt(w, phase));
    phase += f / kSampleRate;
    f *= glide;
  }
}

// Adds noise through a one-pole low-pass (`smooth` 0..1, larger is darker).
void AddNoise(std::vector<float>& buf, double start, double dur, double amp, double smooth, const Envelope& env,
              unsigned seed) {
  auto first = static_cast<size_t>(start * kSampleRate);
  auto count = static_cast<size_t>(dur * kSampleRate);
  unsigned state = seed;
  double low = 0;
  for (size_t k = 0; k < count && first + k < buf.size(); ++k) {
    state = state * 1664525u + 1013904223u;
    double white = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2 - 1;
    low = smooth * low + (1 - smooth) * white;
    double t = static_cast<double>(k) / kSampleRate;
    buf[first + k] += static_cast<float>(amp * EnvelopeAt(env, t, dur) * low);
  }
}

double MidiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Scales the mix to the given peak (0..1 of full scale) and converts to 16 bits.
Pcm ToPcm(const std::vector<float>& buf, double peak) {
  float top = 0;
  for (float v : buf) top = std::max(top, std::fabs(v));
  double gain = top > 0 ? peak / top : 0;
  Pcm pcm;
  pcm.samples.resize(buf.size());
  for (size_t i = 0; i < buf.size(); ++i)
    pcm.samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(buf[i] * gain, -1.0, 1.0) * 32767));
  return pcm;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

const std::vector<std::string>& ClipNames() {
  static const std::vector<std::string> names{"click", "crash", "pickup", "music", "chime", "best", "storm", "whoosh"};
  return names;
}

Pcm Click() {
  std::vector<float> buf(kClickSamples);
  double dur = static_cast<double>(kClickSamples) / kSampleRate;
  AddTone(buf, 0, dur, 2400, 1800, Wave::Square, 0.5, {0.001, 0.010, 0.01});
  AddTone(buf, 0, dur, 4200, 4200, Wave::Sine, 0.4, {0.0005, 0.006, 0.01});
  return ToPcm(buf, 0.7);
}

Pcm Crash() {
  std::vector<float> buf(kCrashSamples);
  double dur = static_cast<double>(kCrashSamples) / kSampleRate;
  AddNoise(buf, 0, 0.05, 0.9, 0.05, {0.0005, 0.012, 0.01}, 777u);  // the snap of the skin
  AddNoise(buf, 0, dur, 0.6, 0.9, {0.002, 0.09, 0.05}, 12345u);    // air rushing out
  AddTone(buf, 0, 0.35, 420, 90, Wave::Sine, 0.8, {0.001, 0.07, 0.03});  // the rubbery drop
  AddTone(buf, 0, dur, 110, 45, Wave::Sine, 0.7, {0.003, 0.16, 0.05});
  return ToPcm(buf, 0.85);
}

Pcm Pickup() {
  std::vector<float> buf(kPickupSamples);
  double dur = static_cast<double>(kPickupSamples) / kSampleRate;
  const Envelope bell{0.004, 0.12, 0.03};
  AddTone(buf, 0, 0.16, MidiHz(81), MidiHz(81), Wave::Sine, 0.8, bell);  // A5
  AddTone(buf, 0, 0.16, MidiHz(93), MidiHz(93), Wave::Triangle, 0.15, bell);
  AddTone(buf, 0.12, dur - 0.12, MidiHz(88), MidiHz(88), Wave::Sine, 0.9, {0.004, 0.16, 0.05});  // E6
  AddTone(buf, 0.12, dur - 0.12, MidiHz(100), MidiHz(100), Wave::Triangle, 0.15, {0.004, 0.12, 0.05});
  return ToPcm(buf, 0.6);
}

Pcm Music() {
  std::vector<float> buf(kMusicSamples);
  constexpr double kBeat = 0.5;  // 120 beats a minute, 4 beats a bar, 8 bars

  // Melody: MIDI note and length in beats, 32 beats in all.
  struct Note {
    int midi;
    int beats;
  };
  static const Note melody[] = {
      {76, 1}, {79, 1}, {76, 1}, {72, 1},  // C
      {69, 1}, {72, 1}, {76, 2},           // Am
      {77, 1}, {76, 1}, {74, 1}, {72, 1},  // F
      {74, 2}, {71, 1}, {67, 1},           // G
      {76, 1}, {79, 1}, {84, 1}, {79, 1},  // C
      {81, 1}, {79, 1}, {76, 2},           // Am
      {77, 1}, {81, 1}, {79, 1}, {77, 1},  // F
      {74, 2}, {71, 2},                    // G
      // The bridge: higher and calmer, over F G Em Am, then back to the verse.
      {81, 2}, {77, 2},                    // F
      {79, 2}, {74, 2},                    // G
      {76, 1}, {79, 1}, {83, 2},           // Em
      {81, 3}, {76, 1},                    // Am
      {77, 1}, {76, 1}, {74, 1}, {72, 1},  // F
      {74, 1}, {76, 1}, {79, 2},           // G
      {76, 2}, {71, 2},                    // Em
      {72, 2}, {71, 2},                    // Am, leading back to the start
  };
  double at = 0;
  for (const Note& n : melody) {
    double dur = n.beats * kBeat * 0.95;
    double f = MidiHz(n.midi);
    AddTone(buf, at, dur, f, f, Wave::Triangle, 0.30, {0.015, 0.9, 0.06});
    AddTone(buf, at, dur, 2 * f, 2 * f, Wave::Sine, 0.05, {0.015, 0.5, 0.06});
    at += n.beats * kBeat;
  }

  // Bass: the root on beat 1, the fifth on beat 3 of each bar.
  static const int roots[16] = {48, 45, 41, 43, 48, 45, 41, 43, 41, 43, 40, 45, 41, 43, 40, 45};  // verse, bridge
  for (int bar = 0; bar < 16; ++bar) {
    for (int half = 0; half < 2; ++half) {
      int note = roots[bar] - 12 + (half ? 7 : 0);
      double start = (bar * 4 + half * 2) * kBeat;
      double f = MidiHz(note);
      AddTone(buf, start, 2 * kBeat * 0.92, f, f, Wave::Sine, 0.45, {0.01, 1.2, 0.08});
      AddTone(buf, start, 2 * kBeat * 0.92, f, f, Wave::Triangle, 0.10, {0.01, 0.6, 0.08});
    }
  }
  return ToPcm(buf, 0.45);
}

Pcm Chime() {
  std::vector<float> buf(kChimeSamples);
  const Envelope bell{0.003, 0.25, 0.05};
  const int notes[3] = {79, 84, 88};  // G5 C6 E6
  for (int i = 0; i < 3; ++i) {
    double at = i * 0.12, f = MidiHz(notes[i]);
    double dur = static_cast<double>(kChimeSamples) / kSampleRate - at;
    AddTone(buf, at, dur, f, f, Wave::Sine, 0.6, bell);
    AddTone(buf, at, dur, 2.76 * f, 2.76 * f, Wave::Sine, 0.12, {0.002, 0.08, 0.05});  // the bell's overtone
  }
  return ToPcm(buf, 0.5);
}

Pcm Best() {
  std::vector<float> buf(kBestSamples);
  const int notes[4] = {72, 76, 79, 84};  // C E G C
  for (int i = 0; i < 4; ++i) {
    double f = MidiHz(notes[i]);
    AddTone(buf, i * 0.09, 0.16, f, f, Wave::Square, 0.18, {0.002, 0.1, 0.03});
    AddTone(buf, i * 0.09, 0.16, f, f, Wave::Sine, 0.4, {0.002, 0.1, 0.03});
  }
  double held = static_cast<double>(kBestSamples) / kSampleRate - 0.4;
  for (int n : {72, 76, 79, 84}) AddTone(buf, 0.4, held, MidiHz(n), MidiHz(n), Wave::Triangle, 0.22, {0.01, 0.45, 0.2});
  return ToPcm(buf, 0.6);
}

Pcm Storm() {
  std::vector<float> buf(kStormSamples);
  double dur = static_cast<double>(kStormSamples) / kSampleRate;
  const Envelope swell{0.6, 100, 0.8};
  AddNoise(buf, 0, dur, 0.35, 0.3, swell, 4242u);    // rain hiss
  AddNoise(buf, 0, dur, 0.9, 0.995, swell, 99u);     // the rumble
  AddNoise(buf, 1.2, 1.6, 0.8, 0.99, {0.2, 0.5, 0.4}, 31u);  // a roll of thunder
  return ToPcm(buf, 0.4);
}

Pcm Whoosh() {
  std::vector<float> buf(kWhooshSamples);
  double dur = static_cast<double>(kWhooshSamples) / kSampleRate;
  AddNoise(buf, 0, dur, 1.0, 0.9, {0.25, 100, 0.3}, 2024u);
  AddNoise(buf, 0, dur, 0.3, 0.6, {0.3, 100, 0.25}, 7u);
  return ToPcm(buf, 0.35);
}

Pcm Synthesize(const std::string& name) {
  if (name == "chime") return Chime();
  if (name == "best") return Best();
  if (name == "storm") return Storm();
  if (name == "whoosh") return Whoosh();
  if (name == "click") return Click();
  if (name == "crash") return Crash();
  if (name == "pickup") return Pickup();
  if (name == "music") return Music();
  return {};
}

std::vector<std::uint8_t> EncodeWav(const Pcm& pcm) {
  const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);                // size of the format block
  Put16(out, 1);                 // PCM
  Put16(out, 1);                 // mono
  Put32(out, kSampleRate);
  Put32(out, kSampleRate * 2);   // bytes a second
  Put16(out, 2);                 // bytes a frame
  Put16(out, 16);                // bits a sample
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (std::int16_t s : pcm.samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace eng::synth
