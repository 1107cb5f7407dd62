// The generated clips: each is audible, of its planned length, starts and ends at
// silence (no click at the loop seam), and wraps into a well-formed WAV file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sound_synth.h"

namespace eng::synth {
namespace {

struct ClipCase {
  const char* name;
  size_t samples;
};

double Rms(const Pcm& p, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(p.samples[i]) * p.samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// Upward zero crossings per second, a rough pitch for a pure tone.
double CrossingsPerSecond(const Pcm& p, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (p.samples[i - 1] < 0 && p.samples[i] >= 0) ++n;
  return n * static_cast<double>(kSampleRate) / static_cast<double>(to - from);
}

class Clips : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clips, AudibleWithPlannedLengthAndSilentEnds) {
  Pcm p = Synthesize(GetParam().name);
  ASSERT_EQ(p.samples.size(), GetParam().samples);
  int peak = 0;
  for (auto s : p.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 8000);
  EXPECT_LT(peak, 32767);  // headroom, no clipping
  EXPECT_GT(Rms(p, 0, p.samples.size()), 300);
  EXPECT_LT(std::abs(p.samples.front()), 200);
  EXPECT_LT(std::abs(p.samples.back()), 200);
}

INSTANTIATE_TEST_SUITE_P(GameClips, Clips,
                         ::testing::Values(ClipCase{"click", kClickSamples}, ClipCase{"crash", kCrashSamples},
                                           ClipCase{"pickup", kPickupSamples}, ClipCase{"music", kMusicSamples},
                                           ClipCase{"chime", kChimeSamples}, ClipCase{"best", kBestSamples},
                                           ClipCase{"storm", kStormSamples}, ClipCase{"whoosh", kWhooshSamples}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Synth, EveryGameClipHasASound) {
  for (const std::string& name : ClipNames()) EXPECT_FALSE(Synthesize(name).samples.empty()) << name;
  EXPECT_TRUE(Synthesize("nope").samples.empty());
}

TEST(Synth, ShapesOfTheEffects) {
  EXPECT_LT(Click().seconds(), 0.1);
  EXPECT_DOUBLE_EQ(Music().seconds(), 32.0);
  // The pickup chime rises: its second tone is higher than the first.
  Pcm chime = Pickup();
  const size_t ms = kSampleRate / 1000;
  EXPECT_GT(CrossingsPerSecond(chime, 200 * ms, 300 * ms), 1.3 * CrossingsPerSecond(chime, 10 * ms, 100 * ms));
  // The crash carries most of its energy early and fades out.
  Pcm crash = Crash();
  EXPECT_GT(Rms(crash, 0, 100 * ms), 4 * Rms(crash, 500 * ms, 600 * ms));
}

TEST(Synth, MusicKeepsPlayingThroughEveryBar) {
  Pcm m = Music();
  const size_t bar = static_cast<size_t>(kSampleRate) * 2;
  for (size_t b = 0; b < 8; ++b) EXPECT_GT(Rms(m, b * bar, (b + 1) * bar), 500) << "bar " << b;
}

TEST(Synth, WavHeaderDescribesTheSamples) {
  Pcm p;
  p.samples = {0, 1000, -1000, 32767, -32768};
  std::vector<std::uint8_t> wav = EncodeWav(p);
  ASSERT_EQ(wav.size(), 44u + 10u);
  auto u32 = [&](size_t at) {
    return static_cast<std::uint32_t>(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24);
  };
  auto u16 = [&](size_t at) { return static_cast<unsigned>(wav[at] | wav[at + 1] << 8); };
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  EXPECT_EQ(u32(4), 36u + 10u);
  EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u16(20), 1u);  // PCM
  EXPECT_EQ(u16(22), 1u);  // mono
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 88200u);
  EXPECT_EQ(u16(34), 16u);
  EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
  EXPECT_EQ(u32(40), 10u);
  EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * 3)), 32767);
  EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * 4)), -32768);
}

}  // namespace
}  // namespace eng::synth
