// Sound: clips and the players that play them. The manager's node has two players:
// the first plays effects (one-shots over each other), the second the music loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace eng {

// A loaded sound, shared by whoever plays it.
struct SoundClip {
  std::string name;
  int id = -1;  // backend handle
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void SetVolume(float v) = 0;  // clamped to 0..1
  virtual float volume() const = 0;     // as the player reports it back
  virtual void PlayOneShot(const SoundClip& clip) = 0;
  virtual void PlayLoop(const SoundClip& clip) = 0;
  virtual void Stop() = 0;
};

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // The game's clips by name ("click", "crash", "pickup", "music"); null if unknown.
  virtual const SoundClip* Clip(const std::string& name) const = 0;
  virtual SoundPlayer& CreatePlayer(float initialVolume) = 0;
  // Names of the clips played so far (tests, the dump); newest last.
  virtual const std::vector<std::string>& playLog() const = 0;
};

std::unique_ptr<AudioSystem> CreateSilentAudio();  // headless: records plays, makes no sound

}  // namespace eng
