// SDL_mixer sound: opens the device, loads the synthesised clips from in-memory WAVs,
// and maps each player onto mixer channels with its own volume.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/sound_synth.h"

namespace eng {

namespace {
constexpr int kChannels = 24;
constexpr int kLoopChannels = 4;  // channels 0..3: one loop channel for each of the first players

SdlAudio* g_open = nullptr;  // the instance the look's cues go to

float ClampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
int MixerVolume(float v) { return static_cast<int>(std::lround(v * MIX_MAX_VOLUME)); }
}  // namespace

// A player: one volume over the one-shots it started and its loop.
class SdlAudio::Player : public SoundPlayer {
 public:
  Player(SdlAudio& audio, float volume, int loopChannel)
      : audio_(audio), volume_(ClampVolume(volume)), loopChannel_(loopChannel) {}

  // The value given, clamped; the mixer's coarser 0..128 scale is not reported back, so
  // a volume of 0.35 reads 0.35.
  void SetVolume(float v) override {
    volume_ = ClampVolume(v);
    if (!audio_.open_) return;
    for (int c = 0; c < kChannels; ++c)
      if (Owns(c)) Mix_Volume(c, MixerVolume(volume_));
  }
  float volume() const override { return volume_; }

  void PlayOneShot(const SoundClip& clip) override { Play(clip, audio_.OneShotChannel(), 0); }
  void PlayLoop(const SoundClip& clip) override {
    int channel = loopChannel_;
    if (channel < 0) channel = playingLoop_ >= 0 && Owns(playingLoop_) ? playingLoop_ : audio_.OneShotChannel();
    playingLoop_ = channel;
    Play(clip, channel, -1);
  }
  void Stop() override {
    if (!audio_.open_) return;
    for (int c = 0; c < kChannels; ++c)
      if (Owns(c)) Mix_HaltChannel(c);
  }

 private:
  bool Owns(int channel) const {
    return channel >= 0 && channel < kChannels && audio_.channelOwner_[static_cast<size_t>(channel)] == this;
  }
  void Play(const SoundClip& clip, int channel, int loops) {
    Mix_Chunk* chunk = audio_.ChunkFor(clip);
    if (clip.id < 0 || clip.id >= static_cast<int>(audio_.clips_.size())) return;
    audio_.log_.push_back(audio_.clips_[static_cast<size_t>(clip.id)].name);
    if (!audio_.open_ || !chunk || channel < 0) return;
    audio_.channelOwner_[static_cast<size_t>(channel)] = this;
    Mix_Volume(channel, MixerVolume(volume_));
    Mix_PlayChannel(channel, chunk, loops);
  }

  SdlAudio& audio_;
  float volume_;
  int loopChannel_;       // reserved for this player, or -1
  int playingLoop_ = -1;  // channel of the loop when no channel is reserved
};

SdlAudio::SdlAudio() {
  const auto& names = synth::ClipNames();
  for (size_t i = 0; i < names.size(); ++i) clips_.push_back({names[i], static_cast<int>(i)});
  chunks_.assign(names.size(), nullptr);
  channelOwner_.assign(kChannels, nullptr);

  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = std::string("audio subsystem: ") + SDL_GetError();
      return;
    }
    ownsSubsystem_ = true;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error_ = std::string("mixer: ") + Mix_GetError();
    return;
  }
  open_ = true;
  g_open = this;
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kLoopChannels);
  for (size_t i = 0; i < names.size(); ++i) {
    wavs_.push_back(synth::EncodeWav(synth::Synthesize(names[i])));
    const auto& wav = wavs_.back();
    chunks_[i] = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    if (!chunks_[i] && error_.empty()) error_ = "clip " + names[i] + ": " + Mix_GetError();
  }
}

SdlAudio::~SdlAudio() {
  if (g_open == this) g_open = nullptr;
  if (open_) {
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_)
      if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
  }
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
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

int SdlAudio::channelsPlaying() const { return open_ ? Mix_Playing(-1) : 0; }

Mix_Chunk* SdlAudio::ChunkFor(const SoundClip& clip) const {
  if (clip.id < 0 || clip.id >= static_cast<int>(chunks_.size())) return nullptr;
  return chunks_[static_cast<size_t>(clip.id)];
}

// The first channel outside the loop channels that is not sounding; when all are busy,
// the one whose sound started longest ago.
int SdlAudio::OneShotChannel() const {
  if (!open_) return -1;
  for (int c = kLoopChannels; c < kChannels; ++c)
    if (!Mix_Playing(c)) return c;
  int oldest = Mix_GroupOldest(-1);
  return oldest >= kLoopChannels ? oldest : kLoopChannels;
}

std::unique_ptr<AudioSystem> CreateSdlAudio() { return std::make_unique<SdlAudio>(); }

void PlayLookCue(const std::string& clip) {
  SdlAudio* a = g_open;
  if (!a || !a->open_ || a->players_.empty()) return;
  const SoundClip* c = a->Clip(clip);
  Mix_Chunk* chunk = c ? a->ChunkFor(*c) : nullptr;
  int channel = a->OneShotChannel();
  if (!chunk || channel < 0) return;
  a->channelOwner_[static_cast<size_t>(channel)] = a->players_.front().get();
  Mix_Volume(channel, MixerVolume(a->players_.front()->volume()));
  Mix_PlayChannel(channel, chunk, 0);
}

}  // namespace eng
