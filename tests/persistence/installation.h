// Installation: one copy of the game in a test, with its own store and device and its own
// client of the local game services on a folder that several installations may share.
// Every start builds the real game world (a new run of the game); a quit or a kill drops
// it, and the store stays as the device keeps it. Time is one clock of real seconds that
// keeps running across runs, as the service's answers do.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/local/local_game_services.h"
#include "tests/game/fakes.h"
#include "tests/test_paths.h"
#include "world/game_setup.h"

namespace gametest {

// A leaderboard server that answers every request with `body` after `polls` frames.
class LaggyHttp : public eng::Http {
 public:
  LaggyHttp(int polls, std::string body) : polls_(polls), body_(std::move(body)) {}
  eng::Pending<eng::HttpResult> Get(const std::string&) override { return Later(); }
  eng::Pending<eng::HttpResult> PostForm(const std::string&, std::vector<eng::FormField>) override { return Later(); }
  void Poll() override {
    for (auto& [left, pending] : waiting_)
      if (--left == 0) {
        eng::HttpResult r;
        r.kind = eng::HttpResult::Kind::Body;
        r.status = 200;
        r.body = body_;
        pending.resolve(r);
      }
  }

 private:
  eng::Pending<eng::HttpResult> Later() {
    waiting_.emplace_back(polls_, eng::Pending<eng::HttpResult>{});
    return waiting_.back().second;
  }
  int polls_;
  std::string body_;
  std::vector<std::pair<int, eng::Pending<eng::HttpResult>>> waiting_;
};

// The store, counting the times the game erased it all (a wipe).
class WipeCountingPrefs : public MemoryPrefs {
 public:
  int wipes = 0;
  void DeleteAll() override {
    ++wipes;
    MemoryPrefs::DeleteAll();
  }
};

class Installation {
 public:
  static constexpr float kDt = 1.0f / 30.0f;
  float dt = kDt;  // the length of every frame

  explicit Installation(const std::filesystem::path& servicesFolder)
      : folder(servicesFolder),
        services(std::make_unique<eng::LocalGameServices>(eng::ServicesFolder{folder},
                                                          eng::LocalServicesSettings{0.2})) {}
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  bool running() const { return world != nullptr; }
  // A new run of the game, in a new process: a new client of the services (signed out,
  // with the same latency and failures), the world built and its first frame run.
  void Start() {
    if (started_)
      services = std::make_unique<eng::LocalGameServices>(eng::ServicesFolder{folder}, services->settings());
    started_ = true;
    device = std::make_unique<eng::HeadlessDevice>(540, 1170);
    device->SetEcho(false);
    platform.device = device.get();
    platform.prefs = &prefs;
    platform.services = services.get();
    platform.analytics = &analytics;
    platform.ads = &ads;
    platform.audio = audio.get();
    platform.random = &random;
    platform.managerSeed = 12345;
    platform.http = http;
    Build();
    Frame();
  }
  // The process ends at once (killed): nothing more runs.
  void Kill() {
    world.reset();
    gm = nullptr;
  }
  // The player quits through the game; it ends once the game has asked to (at most 5 s).
  void Quit() {
    if (!running()) return;
    gm->QuitGame();
    for (double t = 0; t < 5 && !device->quitRequested(); t += dt) Frame();
    Kill();
  }
  // One frame as the app runs it: due answers first, a requested reload last.
  void Frame() {
    clock += dt;
    services->Poll(clock);
    if (http) http->Poll();
    if (!world) return;
    world->scene->Frame(dt);
    if (device->reloadRequested()) {
      device->ClearReloadRequest();
      platform.playedInEarlierScenes += world->scene->time().time;
      Build();
      world->scene->Frame(dt);
      ++reloads;
    }
    if (device->quitRequested()) Kill();
  }
  void RunFor(double seconds) {
    for (double t = 0; t < seconds; t += dt) Frame();
  }
  bool Call(const std::string& handler, const eng::HandlerArg& arg = {}) {
    return world && world->scene->handlers().Call(handler, arg);
  }
  bool Showing(const eng::Node* n) const { return GameManagerScr::Showing(n); }

  std::filesystem::path folder;
  WipeCountingPrefs prefs;
  std::unique_ptr<eng::LocalGameServices> services;
  RecordingAnalytics analytics;
  RecordingAds ads;
  std::unique_ptr<eng::AudioSystem> audio = eng::CreateSilentAudio();
  eng::Random random{7};
  std::unique_ptr<eng::HeadlessDevice> device;
  eng::Http* http = nullptr;  // none: the leaderboard is never asked
  eng::Platform platform;
  std::unique_ptr<GameWorld> world;
  GameManagerScr* gm = nullptr;
  double clock = 0;
  int reloads = 0;

 private:
  bool started_ = false;
  void Build() {
    world.reset();
    world = BuildGameWorld(platform, SourceDir() + "/assets", 540, 1170);
    gm = world->gm;
  }
};

}  // namespace gametest
