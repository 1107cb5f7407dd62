// One running game: the chosen backends (window or headless), the platform services,
// and the game world built from the content. Rebuilds the world when the game asks for
// a scene reload (after erasing its data).
#pragma once

#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "world/game_setup.h"
#include "platform/local/local_files.h"
#include "platform/platform.h"
#include "replay/build_info.h"

namespace eng {
class FilePreferenceStore;
class GameServices;
class JsonlAnalytics;
class LocalAdService;
class HeadlessDevice;
class SpeedHackDetector;
}  // namespace eng

class Autopilot;
namespace leaderboard {
class ReplayOutbox;
}

namespace replay {
class Ghost;
class KeptReplays;
class RunRecorder;
class Watch;
}  // namespace replay

namespace app {

class Window;
class OffscreenRenderer;

class Session {
 public:
  explicit Session(Options options);
  ~Session();
  // Puts away what the destructor would (a run under way kept, the preferences written)
  // and leaves the rest, the world included, to the process's end: for a process that
  // leaves right after (app/exit.h). The session is not used again.
  void Close();

  // Creates the backends and builds the world. Returns "" or the error. With
  // deferWorld the world is built by EnsureWorld (so a script can prepare the store
  // that the game reads while it is being built).
  std::string Init(bool deferWorld = false);
  // Builds the world if it is not built yet. Returns "" or the error.
  std::string EnsureWorld();
  bool hasWorld() const { return world_ != nullptr; }
  // The content folder in use (after Init).
  const std::string& assetsDir() const { return opts_.assetsDir; }
  // One frame of dt seconds (headless: the fixed frame time; windowed: measured).
  void Frame(float dt);
  // Runs until quit (windowed) or for opts.frames frames (headless).
  int Run();
  bool quitRequested() const;

  GameWorld& world() { return *world_; }
  eng::Platform& platform() { return platform_; }
  eng::PreferenceStore& prefs();
  eng::HeadlessDevice* headlessDevice() { return headless_.get(); }
  void SetReachability(eng::Reachability r);
  void SetAutopilot(bool on) { autopilot_ = on; }
  const Options& options() const { return opts_; }
  // The exit code Init's error calls for (2: refused, e.g. the folder is in use), or 0
  // when the caller's own code applies.
  int initFailureCode() const { return initFailureCode_; }

  // Watches a replay file in place of the game (the game waits meanwhile); "" or why it
  // cannot be watched.
  std::string StartWatch(const std::string& file);
  // Watches the kept best run of the mode (and level) the game has selected.
  std::string StartWatchBest();
  bool watching() const { return watch_ != nullptr; }
  replay::Watch* watch() { return watch_.get(); }
  replay::Ghost* ghost() { return ghost_.get(); }
  // The world on the screen: the replay's while watching, else the game's.
  GameWorld& shownWorld();

  // Window frames drawn at the menu's resting pace so far.
  long framesAtRest() const { return framesAtRest_; }

  // Saves a PNG of the current frame. Returns "" or the error.
  std::string Screenshot(const std::string& path);
  nlohmann::json Dump();

 private:
  void DropWorld();
  std::string BuildWorld();
  void ApplyAutopilot();
  void AttachReplays();
  void EndWatch();
  void ShowWatchBestButtons();

  Options opts_;
  eng::DataDirLock dataDirLock_;  // held for the whole session, taken before any file is touched
  int initFailureCode_ = 0;
  eng::Platform platform_;
  std::unique_ptr<eng::FilePreferenceStore> prefs_;
  std::unique_ptr<eng::GameServices> services_;
  std::unique_ptr<eng::JsonlAnalytics> analytics_;
  std::unique_ptr<eng::LocalAdService> ads_;
  std::unique_ptr<eng::AudioSystem> audio_;
  std::unique_ptr<eng::Random> random_;
  std::unique_ptr<eng::HeadlessDevice> headless_;
  double realTimeDue_ = 0;  // --real-time: the wall-clock time the next headless frame may start
  std::unique_ptr<Window> window_;
  std::unique_ptr<OffscreenRenderer> offscreen_;
  // Screenshots of a replay being watched: a renderer of its own, whose panel fades
  // follow the replay's clocks, not the game's.
  std::unique_ptr<OffscreenRenderer> watchOffscreen_;
  std::unique_ptr<eng::SpeedHackDetector> speedHack_;
  std::unique_ptr<eng::Http> http_;  // the leaderboard's requests (libcurl)
  std::unique_ptr<Autopilot> autopilotBot_;
  // Every run is recorded and the last and best kept (replay/).
  std::unique_ptr<replay::KeptReplays> keptReplays_;
  // Replays of qualifying bests waiting for the server's verifier.
  std::unique_ptr<leaderboard::ReplayOutbox> replayOutbox_;
  // The build and content digest recordings carry, worked out beside the content's
  // loading (it reads every scene file once more).
  std::shared_future<replay::BuildInfo> build_;
  std::unique_ptr<replay::RunRecorder> recorder_;
  std::unique_ptr<replay::Ghost> ghost_;
  std::unique_ptr<replay::Watch> watch_;
  bool quitAfterWatch_ = false;  // the window was opened to watch one file
  long framesSinceButtons_ = 0;
  long framesAtRest_ = 0;
  bool droppingWorld_ = false;  // the recorder is being let go with its world
  std::unique_ptr<GameWorld> world_;
  bool autopilot_ = false;
};

}  // namespace app
