// RemoteInstallation: one copy of the game in a test on our server's game services, with
// its own store, data folder (its device token) and HTTP client. Every start is a new
// process: a new client that reads the token kept in the folder, the game world built and
// its first frame run; a quit or a kill drops the process (requests under way are
// abandoned, as the process's end abandons them), and every commit the server acknowledged
// is noted for the test. Frames follow the wall clock, so the
// game's own time limits count real seconds while the server answers.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl/curl_http.h"
#include "platform/local/local_files.h"
#include "platform/remote/remote_game_services.h"
#include "tests/game/fakes.h"
#include "tests/persistence/installation.h"
#include "tests/test_paths.h"
#include "world/game_setup.h"

namespace gametest {

// The server's game services as the game uses them, telling the test of every commit the
// server acknowledged: the token it was made with (read from the data folder) and its bytes.
class AckRecordingServices : public eng::RemoteGameServices {
 public:
  struct Ack {
    std::string token;
    std::string bytes;
  };
  AckRecordingServices(eng::Http& http, std::string url, std::filesystem::path dataDir, std::string name,
                       std::vector<Ack>& acks, std::map<eng::RequestStatus, int>& answers, int& inFlight)
      : RemoteGameServices(http, std::move(url), dataDir, std::move(name)),
        tokenFile_(dataDir / "services" / "device-token"), acks_(acks), answers_(answers), inFlight_(inFlight) {}
  void CommitSavedGame(const eng::SavedGameHandle& h, double playedSeconds, const std::string& description,
                       const std::string& bytes, std::function<void(eng::RequestStatus)> done) override {
    ++inFlight_;
    RemoteGameServices::CommitSavedGame(h, playedSeconds, description, bytes,
                                        [this, bytes, done = std::move(done)](eng::RequestStatus st) {
                                          --inFlight_;
                                          if (st == eng::RequestStatus::Success)
                                            acks_.push_back({eng::ReadFileText(tokenFile_).value_or("").substr(0, 64), bytes});
                                          ++answers_[st];
                                          done(st);
                                        });
  }

 private:
  std::filesystem::path tokenFile_;
  std::vector<Ack>& acks_;
  std::map<eng::RequestStatus, int>& answers_;
  int& inFlight_;
};

class RemoteInstallation {
 public:
  RemoteInstallation(std::string url, std::filesystem::path dataDir, std::string name)
      : url_(std::move(url)), dataDir_(std::move(dataDir)), name_(std::move(name)) {}
  RemoteInstallation(const RemoteInstallation&) = delete;
  RemoteInstallation& operator=(const RemoteInstallation&) = delete;

  bool running() const { return world != nullptr; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  void Start() {
    Kill();
    http = std::make_unique<eng::CurlHttp>(eng::HttpLimits{1000, 3000, 64 * 1024, ""});
    services = std::make_unique<AckRecordingServices>(*http, url_, dataDir_, name_, acks, commitAnswers, commitsInFlight);
    device = std::make_unique<eng::HeadlessDevice>(540, 1170);
    device->SetEcho(false);
    platform = eng::Platform{};
    platform.device = device.get();
    platform.prefs = &prefs;
    platform.services = services.get();
    platform.analytics = &analytics;
    platform.ads = &ads;
    platform.audio = audio.get();
    platform.random = &random;
    platform.managerSeed = 12345;
    platform.http = nullptr;  // the leaderboard is never asked
    Build();
    last_ = std::chrono::steady_clock::now();
    Frame();
  }
  // The process ends at once: nothing more runs, its requests are abandoned.
  void Kill() {
    world.reset();
    gm = nullptr;
    services.reset();
    http.reset();
    commitsInFlight = 0;
  }
  // The player quits through the game; the process ends once the game asked to (at most 5 s).
  void Quit() {
    if (!running()) return;
    gm->QuitGame();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running() && !device->quitRequested() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame();
    }
    Kill();
  }
  // One frame as the app runs it, as long as the wall time since the last one (at most
  // 0.1 s): due answers first, a requested reload last.
  void Frame() {
    if (!world) return;
    const auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    dt = dt < 0.001f ? 0.001f : dt > 0.1f ? 0.1f : dt;
    http->Poll();
    services->Poll(0);
    world->scene->Frame(dt);
    if (device->reloadRequested()) {
      device->ClearReloadRequest();
      platform.playedInEarlierScenes += world->scene->time().time;
      Build();
      world->scene->Frame(dt);
    }
    if (device->quitRequested()) Kill();
  }
  bool Call(const std::string& handler, const eng::HandlerArg& arg = {}) {
    return world && world->scene->handlers().Call(handler, arg);
  }
  bool Showing(const eng::Node* n) const { return GameManagerScr::Showing(n); }
  // No conversation with the server is under way in the game.
  bool Idle() const {
    return running() && !gm->cloudReadPending && !gm->isSaving && !gm->cloudSyncRunning && !gm->linkBusy;
  }

  WipeCountingPrefs prefs;
  std::vector<AckRecordingServices::Ack> acks;  // the commits the server acknowledged, not yet checked
  std::map<eng::RequestStatus, int> commitAnswers;  // every commit's answer, by status (for the log)
  int commitsInFlight = 0;  // commits sent and not answered yet in this process
  std::unique_ptr<eng::CurlHttp> http;
  std::unique_ptr<eng::RemoteGameServices> services;
  RecordingAnalytics analytics;
  RecordingAds ads;
  std::unique_ptr<eng::AudioSystem> audio = eng::CreateSilentAudio();
  eng::Random random{7};
  std::unique_ptr<eng::HeadlessDevice> device;
  eng::Platform platform;
  std::unique_ptr<GameWorld> world;
  GameManagerScr* gm = nullptr;

 private:
  void Build() {
    world.reset();
    world = BuildGameWorld(platform, SourceDir() + "/assets", 540, 1170);
    gm = world->gm;
  }

  std::string url_;
  std::filesystem::path dataDir_;
  std::string name_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace gametest
