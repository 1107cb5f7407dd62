// Builds and runs one game session: backends, services, the world, frames, reloads.
#include "app/session.h"

#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>

#include "app/asset_dir.h"
#include "platform/remote/remote_game_services.h"
#include "app/config.h"
#include "app/dump.h"
#include "app/frame_pacer.h"
#include "app/window.h"
#include "core/game_manager.h"
#include "course/autopilot.h"
#include "platform/curl/curl_http.h"
#include "platform/engine/loader.h"
#include "platform/engine/scene.h"
#include "platform/headless/headless_device.h"
#include "platform/local/analytics_jsonl.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_files.h"
#include "platform/local/local_game_services.h"
#include "platform/local/pref_store.h"
#include "platform/local/speed_hack.h"
#include "platform/tamper.h"
#include "replay/build_info.h"
#include "replay/kept_replays.h"
#include "replay/ghost.h"
#include "replay/recorder.h"
#include "leaderboard/replay_outbox.h"
#include "replay/watch.h"

namespace app {

namespace fs = std::filesystem;

namespace {
// Sets up the backends and services of one run, builds the game world on top of them and steps it
// frame by frame. Init fills platform_ with plain pointers to objects the session owns, and each
// world is built from it, so those objects must outlive the world. Init has to succeed before the
// store is used or a world is built, and Frame needs a built world. A reload asked for during a
// frame is carried out at that frame's end by replacing the whole world, so references into the
// old one do not survive Frame.
std::string DefaultDataDir() {
  // An empty variable counts as unset; otherwise it would give "/vaylo" at the root of the file
  // system.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/vaylo";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/vaylo";
  return ".vaylo-data";
}

// Counts from an arbitrary start, so only differences between two calls mean anything.
double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_future<replay::BuildInfo> BuildInfoOf(const std::string& assetsDir) {
  return std::async(std::launch::async, [assetsDir] { return replay::CurrentBuild(assetsDir); }).share();
}

// Any other text, the empty string included, gives Local.
eng::Reachability ReachabilityOf(const std::string& s) {
  if (s == "none") return eng::Reachability::None;
  if (s == "mobile") return eng::Reachability::Mobile;
  return eng::Reachability::Local;
}
}  // namespace

Session::Session(Options options) : opts_(std::move(options)) {}

Session::~Session() {
  // The world goes first, while the services it points to still exist, and the flush then covers
  // whatever was written up to that point. After an Init that failed early there may be no store.
  DropWorld();
  if (prefs_) prefs_->Flush();
}

void Session::Close() {
  if (ads_ && world_ && world_->gm) ads_->RemoveListener(world_->gm);
  watch_.reset();
  droppingWorld_ = true;
  recorder_.reset();
  droppingWorld_ = false;
  if (prefs_) prefs_->Flush();
}

eng::PreferenceStore& Session::prefs() { return *prefs_; }

// False until Init has chosen a device.
bool Session::quitRequested() const { return platform_.device && platform_.device->quitRequested(); }

std::string Session::Init(bool deferWorld) {
  const bool defaultDataDir = opts_.dataDir.empty();
  if (defaultDataDir) opts_.dataDir = DefaultDataDir();
  if (opts_.assetsDir.empty()) opts_.assetsDir = FindAssetsDir();
  if (opts_.assetsDir.empty()) return "cannot find the game's content (settings.json and scene/); pass --assets DIR";
  std::error_code ec;
  fs::create_directories(opts_.dataDir, ec);
  if (ec) return "cannot create the data directory " + opts_.dataDir + ": " + ec.message();
  // Earlier versions left the player's folder readable by every local user.
  if (defaultDataDir) fs::permissions(opts_.dataDir, fs::perms::owner_all, ec);
  // One game per data directory: a second copy would drop the first one's writes.
  std::string lockError;
  const bool hadLockFile = fs::exists(fs::path(opts_.dataDir) / "vaylo.lock", ec);
  switch (dataDirLock_.Acquire(opts_.dataDir, lockError)) {
    case eng::DataDirLock::Result::Locked:
      break;
    case eng::DataDirLock::Result::Busy:
      initFailureCode_ = 2;
      return "the game is already running on the data directory " + opts_.dataDir + "; close it first";
    case eng::DataDirLock::Result::Unavailable:
      std::cerr << "vaylo: " << lockError << " (going on without the data directory lock)\n";
      break;
  }
  if (opts_.fresh) {
    if (std::string err = eng::EraseGameFiles(opts_.dataDir); !err.empty()) {
      initFailureCode_ = 2;
      // A folder that is not the game's keeps nothing of ours either.
      if (!hadLockFile) fs::remove(fs::path(opts_.dataDir) / "vaylo.lock", ec);
      return "--fresh: " + err;
    }
  }
  // Temporaries of killed earlier runs; the store clears its own when it opens.
  eng::prefs_file::RemoveStaleTemporaries(fs::path(opts_.dataDir) / "services");
  eng::prefs_file::RemoveStaleTemporaries(fs::path(opts_.dataDir) / "services" / "saves");

  // The scene files are read and parsed while the window opens; recordings' digest of
  // them is worked out by the same workers once they have taken every file (a thread of
  // its own took a core from the start-up where there are few).
  auto digest = std::make_shared<std::packaged_task<replay::BuildInfo()>>(
      [assets = opts_.assetsDir] { return replay::CurrentBuild(assets); });
  build_ = digest->get_future().share();
  if (!eng::PrefetchContent(opts_.assetsDir + "/scene", [digest] { (*digest)(); })) build_ = BuildInfoOf(opts_.assetsDir);

  eng::GameConfig config;
  if (std::string err = LoadSettings(opts_.assetsDir, opts_.configFile, opts_.serverUrl, config); !err.empty())
    return err;
  platform_.config = config;

  prefs_ = std::make_unique<eng::FilePreferenceStore>(opts_.dataDir);
  // The game services' folder may lie outside the data directory, shared by several.
  if (opts_.servicesDir.empty())
    if (const char* d = std::getenv("VAYLO_SERVICES_DIR"); d && *d) opts_.servicesDir = d;
  if (config.gameServices != "local" && config.gameServices != "server")
    return "gameServices must be \"local\" or \"server\", not \"" + config.gameServices + "\"";
  analytics_ = std::make_unique<eng::JsonlAnalytics>(opts_.dataDir);
  ads_ = std::make_unique<eng::LocalAdService>();
  // VAYLO_ADS="ready=0,seconds=3,skip=1,load=0.2,fails=1" plays every outcome of a video.
  if (const char* a = std::getenv("VAYLO_ADS"); a && *a) {
    if (std::string err = eng::ParseLocalAdSettings(a, ads_->settings()); !err.empty()) return err;
  }
  std::uint64_t seed = opts_.seed ? *opts_.seed
                                  : static_cast<std::uint64_t>(
                                        std::chrono::system_clock::now().time_since_epoch().count());
  random_ = std::make_unique<eng::Random>(seed ^ 0x9E3779B97F4A7C15ull);
  platform_.managerSeed = opts_.seed ? *opts_.seed + 1 : 0;

  // Checking the content needs no window and no sound device.
  if (opts_.headless || opts_.checkContent) {
    headless_ = std::make_unique<eng::HeadlessDevice>(opts_.windowW, opts_.windowH);
    headless_->SetEcho(opts_.verbose);
    if (!opts_.systemLanguage.empty()) headless_->SetSystemLanguage(opts_.systemLanguage);
    headless_->SetReachability(ReachabilityOf(opts_.reachability));
    platform_.device = headless_.get();
    audio_ = eng::CreateSilentAudio();
  } else {
    std::string moduleError;
    const WindowApi* module = WindowModule(&moduleError);
    if (!module) return "cannot open the window: " + moduleError;
    window_ = module->makeWindow();
    if (std::string err = window_->Open(opts_); !err.empty()) return err;
    platform_.device = &window_->device();
    audio_ = window_->CreateAudio();
    speedHack_ = std::make_unique<eng::SpeedHackDetector>();
  }
  platform_.prefs = prefs_.get();
  platform_.analytics = analytics_.get();
  platform_.ads = ads_.get();
  platform_.audio = audio_.get();
  platform_.random = random_.get();
  http_ = std::make_unique<eng::CurlHttp>(eng::HttpLimits{config.httpConnectTimeoutMs, config.httpTimeoutMs,
                                                          64 * 1024, config.extraCaFile});
  platform_.http = http_.get();
  if (config.gameServices == "server") {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "desktop");
    auto remote = std::make_unique<eng::RemoteGameServices>(
        *http_, config.gameServicesUrl.empty() ? config.domainUrl : config.gameServicesUrl, opts_.dataDir, host);
    // What the local folder held before the switch to the server is carried over.
    remote->CarryOverFrom(opts_.servicesDir.empty() ? fs::path(opts_.dataDir) / "services" : fs::path(opts_.servicesDir));
    services_ = std::move(remote);
  } else if (opts_.servicesDir.empty()) {
    services_ = std::make_unique<eng::LocalGameServices>(opts_.dataDir);
  } else {
    services_ = std::make_unique<eng::LocalGameServices>(eng::ServicesFolder{opts_.servicesDir});
  }
  platform_.services = services_.get();
  autopilot_ = opts_.autopilot;
  return deferWorld ? "" : BuildWorld();
}

// A failed build leaves world_ null, so the next call tries again.
std::string Session::EnsureWorld() { return world_ ? "" : BuildWorld(); }

void Session::DropWorld() {
  // The ad service outlives every world: it must not call into a manager that is gone.
  if (ads_ && world_ && world_->gm) ads_->RemoveListener(world_->gm);
  // A run under way is kept as it stands before its world goes.
  watch_.reset();
  droppingWorld_ = true;
  recorder_.reset();
  droppingWorld_ = false;
  ghost_.reset();
  world_.reset();
}

std::string Session::BuildWorld() {
  ads_->AbandonVideo();
  ads_->DetachPanel();
  if (world_) build_ = BuildInfoOf(opts_.assetsDir);  // a reload reads the content again
  DropWorld();
  try {
    world_ = BuildGameWorld(platform_, opts_.assetsDir, platform_.device->screenWidth(),
                            platform_.device->screenHeight());
  } catch (const eng::LoadError& e) {
    return std::string("content error: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("cannot build the game: ") + e.what();
  }
  if (window_) window_->Attach(*world_);
  ads_->AttachPanel(*world_->scene);
  // The music player plays its loop from the moment the scene exists, at the volume
  // the settings gave it.
  if (world_->gm->audioSource2 && world_->gm->musicClip) world_->gm->audioSource2->PlayLoop(*world_->gm->musicClip);
  autopilotBot_ = std::make_unique<Autopilot>();
  AttachReplays();
  return "";
}

void Session::AttachReplays() {
  GameManagerScr& gm = *world_->gm;
  if (!keptReplays_) keptReplays_ = std::make_unique<replay::KeptReplays>(opts_.dataDir);
  if (!replayOutbox_) replayOutbox_ = std::make_unique<leaderboard::ReplayOutbox>(opts_.dataDir);
  gm.replayOutbox = replayOutbox_.get();
  ghost_ = std::make_unique<replay::Ghost>(gm);
  recorder_ = std::make_unique<replay::RunRecorder>(gm, build_.get(),
                                                    [this](replay::Recording&& rec) {
                                                      ghost_->Follow(0, false);
                                                      if (std::string err = keptReplays_->Keep(rec); !err.empty())
                                                        std::cerr << "vaylo: " << err << "\n";
                                                      // A run the server can check may prove a best.
                                                      if (rec.header.runTicket.empty()) return;
                                                      // A run cut off as its world goes has no frame
                                                      // left to wait for: it is kept for the next start.
                                                      if (droppingWorld_)
                                                        world_->gm->KeepRunReplay(replay::Encode(rec));
                                                      else
                                                        world_->gm->OfferRunReplay(replay::Encode(rec));
                                                    });
  recorder_->onErased = [this] {
    if (std::string err = keptReplays_->SetAside(); !err.empty()) std::cerr << "vaylo: " << err << "\n";
  };
  // The ghost flies the best run of the mode and level from the same start height.
  recorder_->onBegin = [this](const replay::Header& h) {
    ghost_->SetPath({});
    const eng::PreferenceStore& p = *platform_.prefs;
    if (p.HasKey("ghost") && !p.GetBool("ghost")) return;
    replay::Recording best;
    // A daily run races the best of its day; the other runs the best of their mode.
    const std::filesystem::path file = h.day.empty() ? keptReplays_->BestPath(h.mode, h.level) : keptReplays_->DailyBestPath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    if (!replay::KeptReplays::Load(file, best).empty()) return;
    if (best.header.startHeight == h.startHeight && best.header.day == h.day) ghost_->SetPath(std::move(best.track));
  };
  recorder_->onFrame = [this] {
    const GameManagerScr& g = *world_->gm;
    ghost_->Follow(recorder_->flightSeconds(), g.started && !g.lost);
  };
  gm.onWatchBest = [this] {
    if (std::string err = StartWatchBest(); !err.empty()) std::cerr << "vaylo: " << err << "\n";
  };
  gm.onWatchControl = [this](const eng::HandlerArg& a) {
    if (watch_) watch_->Control(a);
  };
  // The ghost's toggle shows the stored setting.
  if (gm.settingsCanvas)
    if (eng::Node* t = gm.settingsCanvas->find("ghostToggle"))
      if (auto* toggle = t->getComponent<eng::Toggle>())
        toggle->setIsOnWithoutNotify(!(platform_.prefs->HasKey("ghost") && !platform_.prefs->GetBool("ghost")));
  ShowWatchBestButtons();
}

namespace {
replay::Mode SelectedMode(const GameManagerScr& gm) {
  return gm.campaignMode ? replay::Mode::Campaign : (gm.normalGameMode ? replay::Mode::Normal : replay::Mode::Rain);
}
// The campaign level whose best "watch best" shows: the one just flown on the death
// screen, else the one to play, else the one before it.
int WatchLevel(const GameManagerScr& gm, const replay::KeptReplays& kept) {
  if (!gm.campaignMode) return 1;
  const int level = gm.currentlvl;
  if (!kept.HasBest(replay::Mode::Campaign, level) && level > 1) return level - 1;
  return level;
}
}  // namespace

void Session::ShowWatchBestButtons() {
  GameManagerScr& gm = *world_->gm;
  const replay::Mode mode = SelectedMode(gm);
  const bool has = keptReplays_->HasBest(mode, WatchLevel(gm, *keptReplays_));
  for (eng::Node* panel : {gm.menuCanvas, gm.deadCanvas})
    if (eng::Node* b = panel ? panel->find("watchBestButton") : nullptr) b->setActive(has);
}

std::string Session::StartWatchBest() {
  const GameManagerScr& gm = *world_->gm;
  return StartWatch(keptReplays_->BestPath(SelectedMode(gm), WatchLevel(gm, *keptReplays_)).string());
}

std::string Session::StartWatch(const std::string& file) {
  replay::Recording rec;
  if (std::string err = replay::KeptReplays::Load(file, rec); !err.empty()) return "cannot watch the replay " + err;
  const replay::BuildInfo& build = build_.get();
  if (std::string err = replay::CheckCompatible(rec.header, build.gameVersion, build.contentDigest); !err.empty())
    return "cannot watch the replay " + file + ": " + err;
  try {
    watch_ = std::make_unique<replay::Watch>(opts_.assetsDir, std::move(rec), platform_.prefs->GetString("language"));
  } catch (const std::exception& e) {
    watch_.reset();
    return std::string("cannot watch the replay: ") + e.what();
  }
  // Building the replay's world took the tamper reaction over: it goes back to the game.
  GameManagerScr* gm = world_->gm;
  eng::SetTamperHandler([gm](const std::string&) { gm->OnCheatingDetected(); });
  if (window_) window_->Attach(watch_->world());
  return "";
}

void Session::EndWatch() {
  watch_.reset();
  watchOffscreen_.reset();
  GameManagerScr* gm = world_->gm;
  eng::SetTamperHandler([gm](const std::string&) { gm->OnCheatingDetected(); });
  if (window_) window_->Attach(*world_);
  if (quitAfterWatch_) platform_.device->Quit();
}

GameWorld& Session::shownWorld() { return watch_ ? watch_->world() : *world_; }

void Session::SetReachability(eng::Reachability r) {
  if (headless_) headless_->SetReachability(r);
  if (window_) window_->SetReachability(r);
}

void Session::ApplyAutopilot() {
  if (!autopilot_ || !world_ || !world_->gm) return;
  // Runs after the window's events and before the scene's frame, so while the autopilot is on its
  // steering replaces an accelerometer value set by events or by the script.
  float steer = autopilotBot_->Steer(*world_->gm);
  world_->scene->input().setAccelerometer({steer, 0, 0});
}

void Session::Frame(float dt) {
  // --real-time: the headless game's time never runs ahead of the wall clock, as in a
  // window, so what a run records is no more than really passed (the server checks that).
  if (headless_ && opts_.realTime) {
    const double now = MonotonicSeconds();
    if (realTimeDue_ > now) std::this_thread::sleep_for(std::chrono::duration<double>(realTimeDue_ - now));
    realTimeDue_ = std::max(now, realTimeDue_) + dt;
  }
  eng::Scene& scene = *world_->scene;
  double now = scene.time().realtime;
  services_->Poll(now);
  ads_->Poll(now);
  http_->Poll();
  if (watch_) {
    // The game waits while a replay plays in its place.
    if (window_) window_->PumpEvents(watch_->world());
    watch_->HandleInput();
    watch_->Advance(dt);
    if (window_) window_->Present(watch_->world());
    if (watch_->leaving()) EndWatch();
    return;
  }
  if (++framesSinceButtons_ >= 30) {
    framesSinceButtons_ = 0;
    ShowWatchBestButtons();
  }
  if (window_) window_->PumpEvents(*world_);
  ApplyAutopilot();
  scene.Frame(dt);
  if (window_) window_->Present(*world_);
  if (speedHack_) speedHack_->Sample(scene.time().realtime, MonotonicSeconds());
  if (platform_.device->reloadRequested()) {
    if (headless_) headless_->ClearReloadRequest();
    if (window_) window_->ClearReloadRequest();
    platform_.playedInEarlierScenes += scene.time().time;
    if (std::string err = BuildWorld(); !err.empty()) {
      std::cerr << "vaylo: " << err << "\n";
      platform_.device->Quit();
    }
  }
}

int Session::Run() {
  if (std::string err = EnsureWorld(); !err.empty()) {
    std::cerr << "vaylo: " << err << "\n";
    return 3;
  }
  if (headless_) {
    long frames = opts_.frames < 0 ? 600 : opts_.frames;
    for (long i = 0; i < frames && !quitRequested(); ++i) Frame(static_cast<float>(opts_.frameDt));
    return 0;
  }
  if (!opts_.replay.empty()) {
    if (std::string err = StartWatch(opts_.replay); !err.empty()) {
      std::cerr << "vaylo: " << err << "\n";
      return 2;
    }
    quitAfterWatch_ = true;
  }
  double last = MonotonicSeconds();
  FramePacer pacer;
  long count = 0;
  unsigned long events = 0;
  double lastInput = last;
  while (!quitRequested() && (opts_.frames < 0 || count < opts_.frames)) {
    double now = MonotonicSeconds();
    Frame(static_cast<float>(now - last));
    last = now;
    ++count;
    if (opts_.frames >= 0 && count >= opts_.frames) break;  // no pause after the last frame
    if (window_->EventCount() != events) {
      events = window_->EventCount();
      lastInput = now;
    }
    const GameManagerScr* gm = world_ ? world_->gm : nullptr;
    // The game's menu waits behind a replay being watched: the replay is no menu at rest.
    const bool menuIdle = !watch_ && gm && GameManagerScr::Showing(gm->menuCanvas) && !gm->started;
    const double period = RestingPeriod(window_->FramePeriod(), menuIdle, now - lastInput);
    if (period > window_->FramePeriod()) ++framesAtRest_;
    const bool runUnderWay = (recorder_ && recorder_->recording()) || (gm && gm->started);
    const double wait = LoopWait(pacer, now, MonotonicSeconds(), period, runUnderWay);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  // A window closed while a cloud save is on its way: the save gets up to 3 s of real
  // time (the game's own quit has waited already); one still on its way is marked in
  // the store for the next run.
  GameManagerScr* gm = world_ ? world_->gm : nullptr;
  if (gm && !gm->cloudQuitWaited) {
    const double until = MonotonicSeconds() + 3;
    while (world_ && world_->gm && world_->gm->CloudSaveInFlight() && MonotonicSeconds() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const double now = MonotonicSeconds();
      Frame(static_cast<float>(now - last));
      last = now;
    }
  }
  return 0;
}

std::string Session::Screenshot(const std::string& path) {
  if (window_) return window_->Screenshot(shownWorld(), path);
  std::unique_ptr<OffscreenRenderer>& renderer = watch_ ? watchOffscreen_ : offscreen_;
  if (!renderer) {
    std::string moduleError;
    const WindowApi* module = WindowModule(&moduleError);
    if (!module) return "cannot draw a screenshot: " + moduleError;
    renderer = module->makeOffscreen();
  }
  return renderer->Capture(shownWorld(), opts_.assetsDir, headless_->resolutionWidth(), headless_->resolutionHeight(),
                             path);
}

nlohmann::json Session::Dump() { return DumpState(*world_, *prefs_); }

}  // namespace app
