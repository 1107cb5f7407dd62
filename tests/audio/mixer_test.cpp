// The game's mixer and the sound device around it: channels mix at their volumes, loops
// wrap and one-shots end, and a clip that is still being made when it is asked for starts
// from its first sample the moment it is ready: the window never waits for the sound, and
// no sound is lost or cut short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/sdl/mixer.h"
#include "platform/sdl/sdl_audio.h"

namespace eng {
namespace {

Mixer::Samples Clip(std::vector<std::int16_t> s) { return std::make_shared<const std::vector<std::int16_t>>(std::move(s)); }

// Mixes `frames` frames and returns the left side (both sides are the same).
std::vector<std::int16_t> Left(Mixer& m, int frames) {
  std::vector<std::int16_t> out(static_cast<size_t>(frames) * 2, 99);
  m.Mix(out.data(), frames);
  std::vector<std::int16_t> left;
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(out[2 * i], out[2 * i + 1]) << i;
    left.push_back(out[2 * i]);
  }
  return left;
}

TEST(Mixer, SumsChannelsAtTheirVolumesAndClamps) {
  Mixer m(4, 2);
  m.Publish(0, Clip({1000, 2000, -3000, 30000}));
  m.Publish(1, Clip({100, 100, 100, 30000}));
  m.Play(0, 0, false, 0.5f);
  m.Play(1, 1, false, 1.0f);
  EXPECT_EQ(Left(m, 4), (std::vector<std::int16_t>{600, 1100, -1400, 32767}));
  EXPECT_EQ(m.Playing(), 0);  // both ended with their last sample
  EXPECT_EQ(Left(m, 2), (std::vector<std::int16_t>{0, 0}));
}

TEST(Mixer, LoopsWrapAcrossBuffersAndOneShotsEnd) {
  Mixer m(2, 2);
  m.Publish(0, Clip({1, 2, 3}));
  m.Publish(1, Clip({10, 20}));
  m.Play(0, 0, true, 1);
  m.Play(1, 1, false, 1);
  EXPECT_EQ(Left(m, 4), (std::vector<std::int16_t>{11, 22, 3, 1}));
  EXPECT_EQ(Left(m, 4), (std::vector<std::int16_t>{2, 3, 1, 2}));
  EXPECT_TRUE(m.Playing(0));
  EXPECT_FALSE(m.Playing(1));
  m.SetVolume(0, 0);
  EXPECT_EQ(Left(m, 2), (std::vector<std::int16_t>{0, 0}));
  m.Halt(-1);
  EXPECT_EQ(m.Playing(), 0);
}

TEST(Mixer, AClipAskedForBeforeItIsMadeStartsFromItsBeginningWhenReady) {
  Mixer m(2, 1);
  m.Play(0, 0, false, 1);
  EXPECT_TRUE(m.Playing(0));  // waiting, not dropped
  EXPECT_EQ(Left(m, 3), (std::vector<std::int16_t>{0, 0, 0}));
  m.Publish(0, Clip({5, 6, 7, 8}));
  EXPECT_EQ(Left(m, 3), (std::vector<std::int16_t>{5, 6, 7}));  // the next buffer, from its first sample
  EXPECT_EQ(Left(m, 3), (std::vector<std::int16_t>{8, 0, 0}));
}

TEST(Mixer, OldestIsTheEarliestStartedAmongTheGivenChannels) {
  Mixer m(4, 1);
  m.Publish(0, Clip(std::vector<std::int16_t>(100, 1)));
  m.Play(2, 0, false, 1);
  m.Play(0, 0, false, 1);
  m.Play(3, 0, false, 1);
  EXPECT_EQ(m.Oldest(0), 2);
  EXPECT_EQ(m.Oldest(3), 3);
  m.Play(2, 0, false, 1);  // restarted: now the newest
  EXPECT_EQ(m.Oldest(1), 3);
}

// A clip maker that holds the music back until the test lets it go.
struct HeldMusic {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  synth::Pcm operator()(const std::string& name) {
    if (name == "music") {
      std::unique_lock<std::mutex> lock(mutex);
      cv.wait(lock, [&] { return released; });
      return synth::Pcm{std::vector<std::int16_t>(4410, 1200)};
    }
    return synth::Pcm{std::vector<std::int16_t>(441, 800)};
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    cv.notify_all();
  }
};

TEST(SdlAudioMaking, OpensWithoutWaitingForTheClipsAndKeepsEarlyPlays) {
  HeldMusic held;
  const auto t0 = std::chrono::steady_clock::now();
  SdlAudio audio([&held](const std::string& name) { return held(name); });
  ASSERT_TRUE(audio.deviceOpen()) << audio.openError();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));  // it returned while music is held
  EXPECT_FALSE(audio.clipsReady());
  SoundPlayer& fx = audio.CreatePlayer(1);
  SoundPlayer& music = audio.CreatePlayer(1);
  music.PlayLoop(*audio.Clip("music"));
  EXPECT_EQ(audio.channelsPlaying(), 1);  // the loop waits for its clip instead of being lost
  EXPECT_FALSE(audio.mixer().ready(audio.Clip("music")->id));
  // The short effects come first, so they do not wait for the music.
  for (int i = 0; i < 500 && !audio.mixer().ready(audio.Clip("click")->id); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(audio.mixer().ready(audio.Clip("click")->id));
  fx.PlayOneShot(*audio.Clip("click"));
  held.Release();
  audio.WaitForClips();
  EXPECT_TRUE(audio.clipsReady());
  EXPECT_TRUE(audio.mixer().ready(audio.Clip("music")->id));
  EXPECT_EQ(audio.playLog(), (std::vector<std::string>{"music", "click"}));
  EXPECT_GE(audio.channelsPlaying(), 1);  // the music loops on
  music.Stop();
}

// The window holds the device and the making back until its first frame is shown:
// nothing is opened or made before, and what was played meanwhile sounds from its first
// sample once it is made.
TEST(SdlAudioMaking, HeldBackOpensAndMakesNothingUntilAskedAndKeepsWhatWasPlayed) {
  std::atomic<int> calls{0};
  SdlAudio audio(
      [&calls](const std::string&) {
        ++calls;
        return synth::Pcm{std::vector<std::int16_t>(441, 900)};
      },
      true);
  EXPECT_FALSE(audio.deviceOpen());
  SoundPlayer& music = audio.CreatePlayer(1);
  music.PlayLoop(*audio.Clip("music"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(audio.makingClips());
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(audio.channelsPlaying(), 1);  // waiting for its clip
  audio.MakeClips();
  ASSERT_TRUE(audio.deviceOpen()) << audio.openError();
  audio.MakeClips();  // once only
  audio.WaitForClips();
  EXPECT_EQ(calls.load(), static_cast<int>(synth::ClipNames().size()));
  EXPECT_TRUE(audio.clipsReady());
  EXPECT_EQ(audio.channelsPlaying(), 1);  // the loop sounds now
  music.Stop();
}

}  // namespace
}  // namespace eng
