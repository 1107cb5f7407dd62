// The sound systems: the silent one and SDL sound on the dummy and disk drivers share
// the same bookkeeping (clips by name, play log, volumes as given); SDL mixes for real.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/audio.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sound_synth.h"

namespace eng {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // go stale once the variable changes. The name is kept as a bare pointer, so it must outlive the
  // object; a string literal does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist, which differs from existing with an
    // empty value, so it is removed again instead of being set to "".
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Holds a factory and not a ready system, so each test builds its own after the fixture has set
// the driver.
struct Backend {
  const char* name;
  std::function<std::unique_ptr<AudioSystem>()> make;
};

class AnyAudio : public ::testing::TestWithParam<Backend> {
 protected:
  // As a fixture member this is set before the test body runs and restored after it, so it
  // outlives the audio system made inside the body.
  ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

TEST_P(AnyAudio, ClipsByNameAndPlayLog) {
  auto audio = GetParam().make();
  for (const char* name : {"click", "crash", "pickup", "music"}) {
    const SoundClip* c = audio->Clip(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name, name);
  }
  EXPECT_EQ(audio->Clip("explosion"), nullptr);

  SoundPlayer& fx = audio->CreatePlayer(0.5f);
  SoundPlayer& music = audio->CreatePlayer(0.5f);
  fx.PlayOneShot(*audio->Clip("click"));
  music.PlayLoop(*audio->Clip("music"));
  fx.PlayOneShot(*audio->Clip("crash"));
  fx.PlayOneShot(SoundClip{"forged", 99});  // not one of ours: nothing plays
  music.Stop();
  // Both players write to one log in call order. Stop adds no entry, and neither does the forged
  // clip.
  EXPECT_EQ(audio->playLog(), (std::vector<std::string>{"click", "music", "crash"}));
}

TEST_P(AnyAudio, VolumeReadsBackAsGivenWithinRange) {
  auto audio = GetParam().make();
  SoundPlayer& p = audio->CreatePlayer(3);
  EXPECT_EQ(p.volume(), 1.0f);
  // Out-of-range values land on the nearer bound: -1 reads back as 0 and 1.5 as 1. NaN needs its
  // own case, since it compares false with both bounds and an ordinary clamp would let it through.
  const std::pair<float, float> cases[] = {{0.35f, 0.35f}, {0.5f, 0.5f}, {-1, 0}, {1.5f, 1}, {0, 0},
                                           {0.01f, 0.01f}, {std::nanf(""), 0}};
  for (auto [given, reported] : cases) {
    p.SetVolume(given);
    EXPECT_EQ(p.volume(), reported) << given;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, AnyAudio,
                         ::testing::Values(Backend{"Silent", [] { return CreateSilentAudio(); }},
                                           Backend{"SdlDummy", [] { return CreateSdlAudio(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdlAudio, DummyDriverMixesOverlappingOneShots) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  SdlAudio audio;
  ASSERT_TRUE(audio.deviceOpen()) << audio.openError();
  EXPECT_EQ(audio.openError(), "");
  SoundPlayer& fx = audio.CreatePlayer(1);
  SoundPlayer& music = audio.CreatePlayer(0.5f);
  music.PlayLoop(*audio.Clip("music"));
  fx.PlayOneShot(*audio.Clip("crash"));
  fx.PlayOneShot(*audio.Clip("crash"));
  fx.PlayOneShot(*audio.Clip("pickup"));
  // One loop, two crashes and one pickup make four: the second crash takes a channel of its own
  // and does not cut off the first.
  EXPECT_EQ(audio.channelsPlaying(), 4);
  fx.Stop();
  EXPECT_EQ(audio.channelsPlaying(), 1);  // the music goes on
  music.PlayLoop(*audio.Clip("music"));   // restarts on its own channel
  EXPECT_EQ(audio.channelsPlaying(), 1);
  music.Stop();
  EXPECT_EQ(audio.channelsPlaying(), 0);
}

TEST(SdlAudio, WithoutADeviceKeepsTheBookkeeping) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  // SDL picks its driver when the audio subsystem starts, so if it is already running the bad name
  // would have no effect.
  if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "audio already initialised by someone else in this process";
  SdlAudio audio;
  EXPECT_FALSE(audio.deviceOpen());
  EXPECT_NE(audio.openError(), "");
  SoundPlayer& fx = audio.CreatePlayer(0.2f);
  fx.PlayOneShot(*audio.Clip("click"));
  fx.SetVolume(0.35f);
  EXPECT_EQ(fx.volume(), 0.35f);
  EXPECT_EQ(audio.playLog(), std::vector<std::string>{"click"});
  EXPECT_EQ(audio.channelsPlaying(), 0);
}

// Held back (the window's start-up), a device that then cannot be opened drops what
// waited for it and makes nothing, as one that failed at once.
TEST(SdlAudio, HeldBackWithoutADeviceDropsWhatWaited) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "audio already initialised by someone else in this process";
  SdlAudio audio(synth::Synthesize, true);
  SoundPlayer& music = audio.CreatePlayer(1);
  music.PlayLoop(*audio.Clip("music"));
  EXPECT_EQ(audio.channelsPlaying(), 1);  // waiting for the device and its clip
  // The open is attempted here and not in the constructor, so the bad driver name must still be
  // set at this point.
  audio.MakeClips();
  EXPECT_FALSE(audio.deviceOpen());
  EXPECT_NE(audio.openError(), "");
  EXPECT_EQ(audio.channelsPlaying(), 0);
  EXPECT_FALSE(audio.makingClips());
  // The log records what was asked for, so the dropped loop still appears in it.
  EXPECT_EQ(audio.playLog(), std::vector<std::string>{"music"});
}

TEST(SdlAudio, GeneratedWavLoadsAsMonoSixteenBit) {
  synth::Pcm click = synth::Click();
  std::vector<std::uint8_t> wav = synth::EncodeWav(click);
  SDL_AudioSpec format;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  // The 1 makes SDL close the stream itself. The stream reads straight from wav, and the decoded
  // buffer belongs to SDL until SDL_FreeWAV.
  ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &format, &buf, &len),
            nullptr)
      << SDL_GetError();
  EXPECT_EQ(format.freq, 44100);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.format, AUDIO_S16LSB);
  EXPECT_EQ(len, click.samples.size() * 2);
  SDL_FreeWAV(buf);
}

TEST(SdlAudio, DiskDriverRecordsAPlayedClick) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "audio already initialised by someone else in this process";
  // The process id keeps test processes running at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("vaylo-audio-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "mix.raw";
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv out("SDL_DISKAUDIOFILE", file.string());
    SdlAudio audio;
    ASSERT_TRUE(audio.deviceOpen()) << audio.openError();
    SoundPlayer& fx = audio.CreatePlayer(1);
    SDL_Delay(50);  // some silence first
    fx.PlayOneShot(*audio.Clip("click"));
    // Polls for at most 100 times 10 ms, so a clip that never ends cannot hang the test.
    for (int i = 0; i < 100 && audio.channelsPlaying() > 0; ++i) SDL_Delay(10);
    SDL_Delay(100);
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(bytes.empty());
  int loud = 0;
  // Joins each low and high byte into a signed sample: 0x30 and 0xF8 give 0xF830, which is -2000
  // and counts as loud. The unsigned casts stop a negative char from spreading its sign bits over
  // the other byte, and an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                                                    static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (std::abs(static_cast<int>(s)) > 1000) ++loud;
  }
  EXPECT_GT(loud, 100);
}

}  // namespace
}  // namespace eng
