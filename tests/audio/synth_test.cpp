// The generated clips: each is audible, of its planned length, starts and ends at
// silence (no click at the loop seam), and wraps into a well-formed WAV file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <openssl/sha.h>

#include <cstdio>
#include <iterator>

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

namespace eng::synth {
namespace {

// The clips as the game has always made them: the SHA-256 of each one's 16-bit samples,
// so moving the synthesiser (to a worker thread, or changing its code) cannot change a
// single sample unnoticed.
TEST(Synth, ClipsAreBitIdenticalToTheShippedSound) {
  const std::pair<const char*, const char*> digests[] = {
      {"click", "17dac4e4db3f3d06e5560c2c23aa324a81e013fa74406c80f65b02fdb0cb8134"},
      {"crash", "b2521e76d9cbea4b7cebf0e0cb14a3921455677b1e0acfec8cf2e53239cafe46"},
      {"pickup", "093ea9c7202dd0e2bbbb92a1827b52758132b51f465b5d06f81d7b6c71ab95cb"},
      {"music", "3cdee9f042145fffad9a8a0cb468a43ae397b9e374ef71f699e848404ceceea1"},
      {"chime", "a62effec630b2ec8344b59df81e521c78c8824df03b8ce13f17a41dcc20377ec"},
      {"best", "b0d73f66ff57a2d22efe047f7ce2a2b53a6bc00ea01453547cd48ffc810052d4"},
      {"storm", "9b22f0f1f70ae29e5041b52486ac81643dbf48506f17f3c10e9d800b378243cd"},
      {"whoosh", "ae7ba26d332fcdb0463c83b70502890188c35ebaa04aff974ff5e498788e88e8"},
  };
  ASSERT_EQ(ClipNames().size(), std::size(digests));
  for (auto [name, digest] : digests) {
    const Pcm pcm = Synthesize(name);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(pcm.samples.data()), pcm.samples.size() * sizeof(std::int16_t), d);
    char hex[2 * SHA256_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, digest) << name;
  }
}

}  // namespace
}  // namespace eng::synth
