// The game-services client of the desktop edition: a local account, achievements and
// saved games in a folder (the data directory's services/, or one shared by several
// installations), with settable latency and failures so that tests and players can
// reach every path of the sign-in and save flows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"

namespace eng {

// The settings can also come from settings.json in the services folder, e.g.
//   {"latency": 3, "openFails": true}
// read when the client is made; members it names replace the ones given in code.
struct LocalServicesSettings {
  double latency = 0.2;       // seconds of real time before a callback is delivered
  bool offline = false;       // every request times out (sign-in fails)
  bool signInFails = false;   // sign-in answers false
  bool openFails = false;     // opening a saved game answers InternalError
  bool readFails = false;     // reading a saved game answers InternalError
  bool commitFails = false;   // committing a saved game answers InternalError
};

// The folder to use as it is (rather than <dataDir>/services).
struct ServicesFolder {
  std::filesystem::path path;
};

// Files in the services folder:
//   settings.json      optional latency and failures (see LocalServicesSettings)
//   account.json       {"signedIn": bool, "lastSignIn": ISO time}: the last session's state
//   achievements.json  {id: ISO time of unlocking}
//   saves/<name>       the bytes of a saved game, exactly (readable with cat);
//                      saves/<name>.meta.json its played time, description, time of the
//                      commit and revision
//   saves/<name>.deleted  the bytes of the saved game last deleted, kept aside
//   saves/<name>.conflict-<n>[.meta.json]  a commit made on a version that another
//                      client had replaced meanwhile; the next open keeps one version
//                      by its strategy (most recent, or longest played for deleting)
// A new client starts signed out (the game signs in again at start-up when it did last
// time); lastSessionSignedIn() tells what the account file says. Every callback is
// delivered from Poll on the calling thread once its latency has passed, never inside
// the request; the work of a request (signing in, writing a save) happens at delivery.
class LocalGameServices : public GameServices {
 public:
  explicit LocalGameServices(std::filesystem::path dataDir, LocalServicesSettings settings = {});
  explicit LocalGameServices(ServicesFolder folder, LocalServicesSettings settings = {});

  LocalServicesSettings& settings() { return settings_; }
  bool lastSessionSignedIn() const { return lastSessionSignedIn_; }
  // Achievements unlocked so far, by identifier (sorted).
  std::vector<std::string> UnlockedAchievements() const override;
  // The stored played time and description of a saved game; false when there is none.
  bool SavedGameInfo(const std::string& name, double& playedSeconds, std::string& description) const;
  // Callbacks waiting for Poll.
  std::size_t pendingCallbacks() const { return queue_.size(); }

  void Configure(bool savedGames) override { savedGames_ = savedGames; }
  bool signedIn() const override { return signedIn_; }
  bool remembersSignIn() const override { return lastSessionSignedIn_; }
  void SignIn(std::function<void(bool success)> done) override;
  void SignOut() override;
  void ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) override;
  void OpenSavedGame(const std::string& name, bool forDelete,
                     std::function<void(RequestStatus, SavedGameHandle)> done) override;
  void ReadSavedGame(const SavedGameHandle& h, std::function<void(RequestStatus, std::string bytes)> done) override;
  void CommitSavedGame(const SavedGameHandle& h, double playedSeconds, const std::string& description,
                       const std::string& bytes, std::function<void(RequestStatus)> done) override;
  void DeleteSavedGame(const SavedGameHandle& h) override;
  void Poll(double realtime) override;

 private:
  struct Pending {
    double due;
    std::uint64_t seq;
    std::function<void()> deliver;
  };
  void Later(std::function<void()> deliver);
  void WriteAccount() const;
  void LoadAchievements();
  void WriteAchievements() const;
  // The status every saved-game request shares: offline, signed out, not configured.
  RequestStatus Gate() const;
  std::filesystem::path SavePath(const std::string& name) const;
  void ReadSettingsFile();
  // Keeps one version of a saved game that has conflicting commits; returns its revision.
  std::uint64_t ResolveConflicts(const std::string& name, bool longestPlayed);

  std::filesystem::path dir_;
  LocalServicesSettings settings_;
  bool savedGames_ = false;
  bool signedIn_ = false;
  bool lastSessionSignedIn_ = false;
  std::map<std::string, std::string> achievements_;  // id -> unlocked at
  std::vector<Pending> queue_;
  std::uint64_t nextSeq_ = 0;
  double now_ = 0;  // realtime of the last Poll
};

}  // namespace eng
