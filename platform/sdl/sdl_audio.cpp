// SDL sound: opens the device with our mixer as its callback, makes the synthesised clips
// on a worker thread, and maps each player onto mixer channels with its own volume.
#include "platform/sdl/sdl_audio.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr int kChannels = 24;
constexpr int kLoopChannels = 4;  // channels 0..3: one loop channel for each of the first players

SdlAudio* g_open = nullptr;  // the instance the look's cues go to

float ClampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The order clips are made in: the short effects first (a click can come with the first
// press), then the music that starts with the scene, then the long storm ambience.
std::vector<size_t> MakeOrder(const std::vector<std::string>& names) {
  std::vector<size_t> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto rank = [&](size_t i) { return names[i] == "storm" ? 2 : names[i] == "music" ? 1 : 0; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
  return order;
}
}  // namespace

// A player: one volume over the one-shots it started and its loop.
class SdlAudio::Player : public SoundPlayer {
 public:
  Player(SdlAudio& audio, float volume, int loopChannel)
      : audio_(audio), volume_(ClampVolume(volume)), loopChannel_(loopChannel) {}

  void SetVolume(float v) override {
    volume_ = ClampVolume(v);
    for (int c = 0; c < kChannels; ++c)
      if (Owns(c)) audio_.mixer().SetVolume(c, volume_);
  }
  float volume() const override { return volume_; }

  void PlayOneShot(const SoundClip& clip) override { Play(clip, audio_.OneShotChannel(), false); }
  void PlayLoop(const SoundClip& clip) override {
    int channel = loopChannel_;
    if (channel < 0) channel = playingLoop_ >= 0 && Owns(playingLoop_) ? playingLoop_ : audio_.OneShotChannel();
    playingLoop_ = channel;
    Play(clip, channel, true);
  }
  void Stop() override {
    for (int c = 0; c < kChannels; ++c)
      if (Owns(c)) audio_.mixer().Halt(c);
  }

 private:
  bool Owns(int channel) const {
    return channel >= 0 && channel < kChannels && audio_.channelOwner_[static_cast<size_t>(channel)] == this;
  }
  void Play(const SoundClip& clip, int channel, bool loop) {
    if (clip.id < 0 || clip.id >= static_cast<int>(audio_.clips_.size())) return;
    audio_.log_.push_back(audio_.clips_[static_cast<size_t>(clip.id)].name);
    if (!audio_.mixing() || channel < 0) return;
    audio_.channelOwner_[static_cast<size_t>(channel)] = this;
    audio_.mixer().Play(channel, clip.id, loop, volume_);
  }

  SdlAudio& audio_;
  float volume_;
  int loopChannel_;       // reserved for this player, or -1
  int playingLoop_ = -1;  // channel of the loop when no channel is reserved
};

SdlAudio::Shared::Shared(int clips) : mixer(kChannels, clips) {}

SdlAudio::SdlAudio(ClipMaker make, bool held)
    : shared_(std::make_shared<Shared>(static_cast<int>(synth::ClipNames().size()))), make_(std::move(make)) {
  const auto& names = synth::ClipNames();
  for (size_t i = 0; i < names.size(); ++i) clips_.push_back({names[i], static_cast<int>(i)});
  channelOwner_.assign(kChannels, nullptr);

  // Held back, the device opens with the making: opening it (the sound server's
  // connection) is no part of the first frame. What is played meanwhile waits in the mixer.
  if (held) {
    opening_ = true;
    g_open = this;
    return;
  }
  OpenDevice();
  if (device_) MakeClips();
}

void SdlAudio::OpenDevice() {
  opening_ = false;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = std::string("audio subsystem: ") + SDL_GetError();
      Silence();
      return;
    }
    ownsSubsystem_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = synth::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudio::Callback;
  want.userdata = &shared_->mixer;
  // No changes allowed: SDL converts to whatever the device wants.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device_ == 0) {
    error_ = std::string("sound device: ") + SDL_GetError();
    Silence();
    return;
  }
  g_open = this;
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::Silence() {
  // Without a device nothing is heard: what waited for it is dropped.
  for (int c = 0; c < kChannels; ++c) shared_->mixer.Halt(c);
}

void SdlAudio::MakeClips() {
  if (opening_) OpenDevice();
  if (!device_ || makingClips()) return;
  // The maker touches nothing but what it holds, so it may run on while the game exits.
  maker_ = std::thread([shared = shared_, names = synth::ClipNames(), make = std::move(make_)] {
    // Below the game's own threads: on a busy machine the frames come first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    for (size_t i : MakeOrder(names)) {
      if (shared->stop) return;
      synth::Pcm pcm = make(names[i]);
      shared->mixer.Publish(static_cast<int>(i),
                            std::make_shared<const std::vector<std::int16_t>>(std::move(pcm.samples)));
      ++shared->made;
    }
  });
}

SdlAudio::~SdlAudio() {
  if (g_open == this) g_open = nullptr;
  shared_->stop = true;
  if (device_) SDL_CloseAudioDevice(device_);
  // A clip still being made is left to finish on its own: quitting does not wait for it.
  if (maker_.joinable()) maker_.detach();
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::WaitForClips() {
  MakeClips();
  if (maker_.joinable()) {
    maker_.join();
    made_ = true;
  }
}

void SdlAudio::Callback(void* mixer, Uint8* stream, int len) {
  static_cast<Mixer*>(mixer)->Mix(reinterpret_cast<std::int16_t*>(stream), len / 4);
}

const SoundClip* SdlAudio::Clip(const std::string& name) const {
  for (const SoundClip& c : clips_)
    if (c.name == name) return &c;
  return nullptr;
}

SoundPlayer& SdlAudio::CreatePlayer(float initialVolume) {
  int loop = players_.size() < static_cast<size_t>(kLoopChannels) ? static_cast<int>(players_.size()) : -1;
  players_.push_back(std::make_unique<Player>(*this, initialVolume, loop));
  return *players_.back();
}

int SdlAudio::channelsPlaying() const { return mixing() ? shared_->mixer.Playing() : 0; }

// The first channel outside the loop channels that is not sounding; when all are busy,
// the one whose sound started longest ago.
int SdlAudio::OneShotChannel() const {
  if (!mixing()) return -1;
  for (int c = kLoopChannels; c < kChannels; ++c)
    if (!shared_->mixer.Playing(c)) return c;
  int oldest = shared_->mixer.Oldest(kLoopChannels);
  return oldest >= kLoopChannels ? oldest : kLoopChannels;
}

std::unique_ptr<AudioSystem> CreateSdlAudio() { return std::make_unique<SdlAudio>(); }

void PlayLookCue(const std::string& clip) {
  SdlAudio* a = g_open;
  if (!a || !a->mixing() || a->players_.empty()) return;
  const SoundClip* c = a->Clip(clip);
  int channel = a->OneShotChannel();
  if (!c || channel < 0) return;
  SdlAudio::Player* fx = a->players_.front().get();
  a->channelOwner_[static_cast<size_t>(channel)] = fx;
  a->mixer().Play(channel, c->id, false, fx->volume());
}

}  // namespace eng
