// The rewarded-video service of the desktop edition. It plays its own "video": a
// full-screen panel of the scene (AdVideoCanvas) animated as a short promotion of the
// game, with a countdown and a skip control that appears after a while. Readiness,
// length, loading time and failure are settings, so every outcome can be reached.
#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

namespace eng {

class Node;
class Scene;

struct LocalAdSettings {
  double playSeconds = 5.0;       // length of the video
  double skipAfterSeconds = 2.0;  // the skip control shows from this time on
  double loadSeconds = 0.5;       // after start-up and after each video, until the next is ready
  bool ready = true;              // a video can be loaded (IsReady and the ready callback)
  bool fails = false;             // a shown video ends at once with Failed
  std::vector<std::string> placements{"rewardedVideo"};  // reported ready when loaded
};

// Reads "ready=0,seconds=3,skip=1,load=0.2,fails=1" (any subset, in any order) into
// `out`. Returns "" or a message naming the part it could not read (out unchanged).
std::string ParseLocalAdSettings(const std::string& text, LocalAdSettings& out);

// Every callback is delivered from Poll, never inside Show or Skip: the ready callback
// once a video has loaded, started when a video begins, finished with Finished when its
// length has passed, Skipped after Skip(), Failed when failing is set, when no video
// can be loaded, when the service was not initialised or when another video plays; the
// error callback when Initialize gets no game identifier.
class LocalAdService : public AdService {
 public:
  explicit LocalAdService(LocalAdSettings settings = {}) : settings_(std::move(settings)) {}

  LocalAdSettings& settings() { return settings_; }
  void AddListener(AdListener* l) override;
  void RemoveListener(AdListener* l) override;
  void Initialize(const std::string& gameId) override;
  bool IsReady(const std::string& placement) const override;
  void Show(const std::string& placement) override;
  // The player pressed the skip control of the playing video.
  void Skip();
  void Poll(double realtime);

  // Plays the video on the scene's node named `canvasName` (and its skip button on the
  // child "skipButton"); without one the video plays unseen. The scene must outlive the
  // attachment: Detach before the scene goes.
  void AttachPanel(Scene& scene, const std::string& canvasName = "AdVideoCanvas");
  // The scene that asked for the playing video is going (a reload): the video ends at
  // once and tells nobody, so the next scene neither shows it nor pays for it.
  void AbandonVideo();
  void DetachPanel();
  // Name of the handler the skip button calls.
  static constexpr const char* kSkipHandler = "SkipVideo";

  bool playing() const { return playing_; }
  const std::string& placement() const { return placement_; }
  const std::string& gameId() const { return gameId_; }
  // Part of the video played at the last Poll, 0..1 (for the progress bar).
  double progress() const;
  // Seconds played at the last Poll.
  double elapsed() const { return playing_ ? now_ - started_ : 0; }

 private:
  enum class Event { Ready, Started, Finished, Error };
  struct Outcome {
    Event event;
    std::string placement;  // or the error message
    AdListener::Result result = AdListener::Result::Failed;
  };
  void Deliver(const Outcome& o);
  void Fail(const std::string& placement) { outcomes_.push_back({Event::Finished, placement, AdListener::Result::Failed}); }
  void DrawPanel();

  LocalAdSettings settings_;
  std::vector<AdListener*> listeners_;
  std::string gameId_;
  bool initialized_ = false;
  bool playing_ = false;
  bool skipped_ = false;
  std::string placement_;
  double started_ = 0;
  double now_ = 0;
  double loadedAt_ = 0;          // when the next video is ready
  bool readyReported_ = false;   // the ready callback went out for the loaded video
  std::vector<Outcome> outcomes_;  // waiting for Poll

  // The panel and the parts of it the video moves.
  struct Part {
    Node* node = nullptr;
    float baseX = 0, baseY = 0;
  };
  Node* panel_ = nullptr;
  Node* skip_ = nullptr;
  Node* balloon_ = nullptr;
  Node* heart_ = nullptr;
  Node* sky_ = nullptr;
  Node* title_ = nullptr;
  Node* countdown_ = nullptr;
  Node* progressFill_ = nullptr;
  std::vector<Node*> captions_;
  std::vector<Part> obstacles_;
};

}  // namespace eng
