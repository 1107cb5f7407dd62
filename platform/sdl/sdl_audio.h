// Sound through SDL_mixer: the game's generated clips, and players that play one-shots
// on free channels and a loop on a channel of their own. Without a sound device it keeps
// the same bookkeeping silently.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace eng {

class SdlAudio : public AudioSystem {
 public:
  // Opens the mixer at 44.1 kHz stereo and loads the clips. One instance at a time:
  // the mixer is process-wide.
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  const SoundClip* Clip(const std::string& name) const override;
  SoundPlayer& CreatePlayer(float initialVolume) override;
  const std::vector<std::string>& playLog() const override { return log_; }

  // False when no sound device could be opened (then nothing is heard).
  bool deviceOpen() const { return open_; }
  const std::string& openError() const { return error_; }
  // Channels sounding now (0 without a device).
  int channelsPlaying() const;

  class Player;

 private:
  friend class Player;
  friend void PlayLookCue(const std::string& clip);
  Mix_Chunk* ChunkFor(const SoundClip& clip) const;
  int OneShotChannel() const;

  bool open_ = false;
  bool ownsSubsystem_ = false;
  std::string error_;
  std::vector<SoundClip> clips_;
  std::vector<std::vector<unsigned char>> wavs_;  // kept alive beside their chunks
  std::vector<Mix_Chunk*> chunks_;
  std::vector<std::unique_ptr<Player>> players_;
  std::vector<const Player*> channelOwner_;  // who last started each channel
  std::vector<std::string> log_;
};

std::unique_ptr<AudioSystem> CreateSdlAudio();

// A sound of the look's feedback (phase chime, new best, storm, gust) on the open
// mixer, at the volume of the first player (the effects); nothing without one.
void PlayLookCue(const std::string& clip);

}  // namespace eng
