// Builds and runs one game session: backends, services, the world, frames, reloads.
#include "app/session.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/config.h"
#include "app/dump.h"
#include "app/window.h"
#include "core/game_manager.h"
#include "course/autopilot.h"
#include "platform/curl/curl_http.h"
#include "platform/engine/loader.h"
#include "platform/engine/scene.h"
#include "platform/headless/headless_device.h"
#include "platform/local/analytics_jsonl.h"
#include "platform/local/local_ads.h"
#include "platform/local/local_game_services.h"
#include "platform/local/pref_store.h"
#include "platform/local/speed_hack.h"
#include "platform/tamper.h"

namespace app {

namespace fs = std::filesystem;

namespace {
std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/vaylo";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/vaylo";
  return ".vaylo-data";
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

eng::Reachability ReachabilityOf(const std::string& s) {
  if (s == "none") return eng::Reachability::None;
  if (s == "mobile") return eng::Reachability::Mobile;
  return eng::Reachability::Local;
}
}  // namespace

Session::Session(Options options) : opts_(std::move(options)) {}

Session::~Session() {
  world_.reset();
  if (prefs_) prefs_->Flush();
}

eng::PreferenceStore& Session::prefs() { return *prefs_; }

bool Session::quitRequested() const { return platform_.device && platform_.device->quitRequested(); }

std::string Session::Init(bool deferWorld) {
  if (opts_.dataDir.empty()) opts_.dataDir = DefaultDataDir();
  if (opts_.assetsDir.empty()) opts_.assetsDir = std::string(VAYLO_SOURCE_DIR) + "/assets";
  std::error_code ec;
  if (opts_.fresh) fs::remove_all(opts_.dataDir, ec);
  fs::create_directories(opts_.dataDir, ec);
  if (ec) return "cannot create the data directory " + opts_.dataDir + ": " + ec.message();

  eng::GameConfig config;
  std::string settings = opts_.configFile.empty() ? opts_.assetsDir + "/settings.json" : opts_.configFile;
  if (fs::exists(settings) || !opts_.configFile.empty()) {
    if (std::string err = LoadConfigFile(settings, config); !err.empty()) return err;
  }
  ApplyConfigEnvironment(config);
  platform_.config = config;

  prefs_ = std::make_unique<eng::FilePreferenceStore>(opts_.dataDir);
  services_ = std::make_unique<eng::LocalGameServices>(opts_.dataDir);
  analytics_ = std::make_unique<eng::JsonlAnalytics>(opts_.dataDir);
  ads_ = std::make_unique<eng::LocalAdService>();
  std::uint64_t seed = opts_.seed ? *opts_.seed
                                  : static_cast<std::uint64_t>(
                                        std::chrono::system_clock::now().time_since_epoch().count());
  random_ = std::make_unique<eng::Random>(seed ^ 0x9E3779B97F4A7C15ull);
  platform_.managerSeed = opts_.seed ? *opts_.seed + 1 : 0;

  if (opts_.headless) {
    headless_ = std::make_unique<eng::HeadlessDevice>(opts_.windowW, opts_.windowH);
    if (!opts_.systemLanguage.empty()) headless_->SetSystemLanguage(opts_.systemLanguage);
    headless_->SetReachability(ReachabilityOf(opts_.reachability));
    platform_.device = headless_.get();
    audio_ = eng::CreateSilentAudio();
  } else {
    window_ = std::make_unique<Window>();
    if (std::string err = window_->Open(opts_); !err.empty()) return err;
    platform_.device = &window_->device();
    audio_ = window_->CreateAudio();
    speedHack_ = std::make_unique<eng::SpeedHackDetector>();
  }
  platform_.prefs = prefs_.get();
  platform_.services = services_.get();
  platform_.analytics = analytics_.get();
  platform_.ads = ads_.get();
  platform_.audio = audio_.get();
  platform_.random = random_.get();
  http_ = std::make_unique<eng::CurlHttp>(eng::HttpLimits{config.httpConnectTimeoutMs, config.httpTimeoutMs,
                                                          64 * 1024, config.extraCaFile});
  platform_.http = http_.get();
  autopilot_ = opts_.autopilot;
  return deferWorld ? "" : BuildWorld();
}

std::string Session::EnsureWorld() { return world_ ? "" : BuildWorld(); }

std::string Session::BuildWorld() {
  world_.reset();
  try {
    world_ = BuildGameWorld(platform_, opts_.assetsDir, platform_.device->screenWidth(),
                            platform_.device->screenHeight());
  } catch (const eng::LoadError& e) {
    return std::string("content error: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("cannot build the game: ") + e.what();
  }
  if (window_) window_->Attach(*world_);
  // The music player plays its loop from the moment the scene exists, at the volume
  // the settings gave it.
  if (world_->gm->audioSource2 && world_->gm->musicClip) world_->gm->audioSource2->PlayLoop(*world_->gm->musicClip);
  autopilotBot_ = std::make_unique<Autopilot>();
  return "";
}

void Session::SetReachability(eng::Reachability r) {
  if (headless_) headless_->SetReachability(r);
  if (window_) window_->SetReachability(r);
}

void Session::ApplyAutopilot() {
  if (!autopilot_ || !world_ || !world_->gm) return;
  float steer = autopilotBot_->Steer(*world_->gm);
  world_->scene->input().setAccelerometer({steer, 0, 0});
}

void Session::Frame(float dt) {
  eng::Scene& scene = *world_->scene;
  double now = scene.time().realtime;
  services_->Poll(now);
  ads_->Poll(now);
  http_->Poll();
  if (window_) window_->PumpEvents(*world_);
  ApplyAutopilot();
  scene.Frame(dt);
  if (window_) window_->Present(*world_);
  if (speedHack_) speedHack_->Sample(scene.time().realtime, MonotonicSeconds());
  if (platform_.device->reloadRequested()) {
    if (headless_) headless_->ClearReloadRequest();
    if (window_) window_->ClearReloadRequest();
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
  if (opts_.headless) {
    long frames = opts_.frames < 0 ? 600 : opts_.frames;
    for (long i = 0; i < frames && !quitRequested(); ++i) Frame(static_cast<float>(opts_.frameDt));
    return 0;
  }
  double last = MonotonicSeconds();
  long count = 0;
  while (!quitRequested() && (opts_.frames < 0 || count < opts_.frames)) {
    double now = MonotonicSeconds();
    Frame(static_cast<float>(now - last));
    last = now;
    ++count;
  }
  return 0;
}

std::string Session::Screenshot(const std::string& path) {
  if (window_) return window_->Screenshot(*world_, path);
  if (!offscreen_) offscreen_ = std::make_unique<OffscreenRenderer>();
  return offscreen_->Capture(*world_, opts_.assetsDir, headless_->resolutionWidth(), headless_->resolutionHeight(), path);
}

nlohmann::json Session::Dump() { return DumpState(*world_, *prefs_); }

}  // namespace app
