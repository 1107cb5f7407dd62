// Sound through SDL's audio device and our own mixer: the game's synthesised clips, and
// players that play one-shots on free channels and a loop on a channel of their own.
// The clips are made on a worker thread (the short effects first, the music next), so
// the first frame never waits for them; a clip asked for before it exists starts as soon
// as it does. The window holds the making back until its first frame is shown, so the
// start-up has the machine to itself. Without a sound device it keeps the same
// bookkeeping silently.
#pragma once

#include <SDL.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/sdl/mixer.h"
#include "platform/sdl/sound_synth.h"

namespace eng {

class SdlAudio : public AudioSystem {
 public:
  // Makes one clip's samples by name (the synthesiser; tests pass their own).
  using ClipMaker = std::function<synth::Pcm(const std::string&)>;

  // Opens the device at 44.1 kHz stereo and starts making the clips; when `held`, both
  // wait until MakeClips is called (what is played until then waits in the mixer). One
  // instance at a time: the look's cues go to the latest.
  explicit SdlAudio(ClipMaker make = synth::Synthesize, bool held = false);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  const SoundClip* Clip(const std::string& name) const override;
  SoundPlayer& CreatePlayer(float initialVolume) override;
  const std::vector<std::string>& playLog() const override { return log_; }

  // False when no sound device could be opened (then nothing is heard), and while it is
  // held back.
  bool deviceOpen() const { return device_ != 0; }
  const std::string& openError() const { return error_; }
  // Channels sounding now, or waiting for their clip (0 without a device).
  int channelsPlaying() const;
  // Whether every clip has been made (always false without a device: none are).
  bool clipsReady() const { return shared_->made.load() == static_cast<int>(clips_.size()); }
  // Opens the device and starts making the clips held back at construction (once; later
  // calls do nothing).
  void MakeClips();
  // Whether the clips are being made, or have been.
  bool makingClips() const { return maker_.joinable() || made_; }
  // Blocks until every clip has been made (tests); starts the making if it was held.
  void WaitForClips();
  // The mixer (tests mix from it directly).
  Mixer& mixer() { return shared_->mixer; }

  class Player;

 private:
  friend class Player;
  friend void PlayLookCue(const std::string& clip);
  int OneShotChannel() const;
  // Plays go to the mixer: the device is open, or held back to open later.
  bool mixing() const { return device_ != 0 || opening_; }
  void OpenDevice();
  void Silence();
  static void Callback(void* mixer, Uint8* stream, int len);

  // What the clip maker shares with the rest: it may outlive this object, since closing
  // does not wait for the clip in hand (the music takes a good part of a second).
  struct Shared {
    explicit Shared(int clips);
    Mixer mixer;
    std::atomic<int> made{0};
    std::atomic<bool> stop{false};
  };

  SDL_AudioDeviceID device_ = 0;
  bool opening_ = false;  // held back: the device opens with MakeClips
  bool ownsSubsystem_ = false;
  std::string error_;
  std::vector<SoundClip> clips_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::unique_ptr<Player>> players_;
  std::vector<const Player*> channelOwner_;  // who last started each channel
  std::vector<std::string> log_;
  ClipMaker make_;  // until the maker starts
  std::thread maker_;
  bool made_ = false;  // the maker started and was joined or let go
};

std::unique_ptr<AudioSystem> CreateSdlAudio();

// A sound of the look's feedback (phase chime, new best, storm, gust) on the open
// device, at the volume of the first player (the effects); nothing without one.
void PlayLookCue(const std::string& clip);

}  // namespace eng
