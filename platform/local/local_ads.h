// The rewarded-video service of the desktop edition: a "video" that plays for a set
// number of seconds of real time and can be skipped; the app draws it while playing().
#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

namespace eng {

struct LocalAdSettings {
  double playSeconds = 5.0;  // length of the video
  bool ready = true;         // IsReady answers this
  bool fails = false;        // a shown video ends at once with Failed
};

// Show starts the video at the realtime of the last Poll. Poll delivers the outcome to
// every listener: Finished when the time has passed, Skipped after Skip(), Failed when
// configured, when the service was not initialised, or when another video is playing.
// Outcomes are never delivered inside Show or Skip.
class LocalAdService : public AdService {
 public:
  explicit LocalAdService(LocalAdSettings settings = {}) : settings_(settings) {}

  LocalAdSettings& settings() { return settings_; }
  void AddListener(AdListener* l) override;
  void RemoveListener(AdListener* l);
  void Initialize(const std::string& gameId) override { gameId_ = gameId; }
  bool IsReady(const std::string& placement) const override;
  void Show(const std::string& placement) override;
  // The player pressed the skip control of the playing video.
  void Skip();
  void Poll(double realtime);

  bool playing() const { return playing_; }
  const std::string& placement() const { return placement_; }
  const std::string& gameId() const { return gameId_; }
  // Part of the video played at the last Poll, 0..1 (for the progress bar).
  double progress() const;

 private:
  struct Outcome {
    std::string placement;
    AdListener::Result result;
  };
  void Deliver(const Outcome& o);

  LocalAdSettings settings_;
  std::vector<AdListener*> listeners_;
  std::string gameId_;
  bool playing_ = false;
  bool skipped_ = false;
  std::string placement_;
  double started_ = 0;
  double now_ = 0;
  std::vector<Outcome> outcomes_;  // waiting for Poll
};

}  // namespace eng
