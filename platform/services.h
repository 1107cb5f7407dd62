// The online game service: sign-in, achievements and one cloud saved game.
// Every callback arrives on the main thread (from the engine's frame loop).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

// Conflict: a commit made on a version another device replaced since (the server's
// service); the flow reads again, merges and commits again.
enum class RequestStatus { Success, Timeout, InternalError, AuthError, BadInput, Conflict };

struct SavedGameHandle {
  std::string name;
  bool valid = false;
  // The version that was opened; a commit made on an older one than the service now
  // holds is a conflict, which the next open resolves by its strategy.
  std::uint64_t revision = 0;
};

class GameServices {
 public:
  virtual ~GameServices() = default;
  virtual void Configure(bool savedGames) = 0;
  virtual bool signedIn() const = 0;
  // The last session on this device ended signed in, so a sign-in needs no questions.
  virtual bool remembersSignIn() const { return false; }
  virtual void SignIn(std::function<void(bool success)> done) = 0;
  // The service itself ended this device's sign-in since it last succeeded (another
  // device revoked it, the account was deleted), rather than a network that failed.
  virtual bool signedOutByService() const { return false; }
  virtual void SignOut() = 0;
  virtual void ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) = 0;
  // Opened with automatic conflict resolution: the most recently saved version (for
  // reading and writing) or the one with the longest play time (for deleting).
  virtual void OpenSavedGame(const std::string& name, bool forDelete,
                             std::function<void(RequestStatus, SavedGameHandle)> done) = 0;
  virtual void ReadSavedGame(const SavedGameHandle& h, std::function<void(RequestStatus, std::string bytes)> done) = 0;
  virtual void CommitSavedGame(const SavedGameHandle& h, double playedSeconds, const std::string& description,
                               const std::string& bytes, std::function<void(RequestStatus)> done) = 0;
  // Asks for the saved game to be deleted; nothing is answered.
  virtual void DeleteSavedGame(const SavedGameHandle& h) = 0;
  // Delivers due callbacks; called by the frame loop.
  virtual void Poll(double realtime) = 0;
  // Identifiers of the achievements unlocked so far, for the menu's list; a client that
  // cannot tell reports none.
  virtual std::vector<std::string> UnlockedAchievements() const { return {}; }
  // A saved game that the game services this installation used before these ones (the
  // local folder, before the server's) still hold, until it is carried over: the game
  // merges it in beside this service's copy and says EarlierSavedGameCarried once a
  // commit holds it (or held all of it already). Empty when there is none.
  virtual std::string EarlierSavedGame(const std::string& /*name*/) { return ""; }
  virtual void EarlierSavedGameCarried(const std::string& /*name*/) {}
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void LevelStart(const std::string& levelName) = 0;
  virtual void GameOver(int levelIndex) = 0;
  virtual void LevelUp(int levelIndex) = 0;
  virtual void Event(const std::string& name) = 0;
};

// Rewarded-video ads; results through the listener.
class AdListener {
 public:
  virtual ~AdListener() = default;
  enum class Result { Finished, Skipped, Failed };
  virtual void OnAdFinished(const std::string& placement, Result result) = 0;
  // A placement has a video loaded and can be shown.
  virtual void OnAdReady(const std::string& /*placement*/) {}
  // The service could not start or load (no video is playing).
  virtual void OnAdError(const std::string& /*message*/) {}
  // A video began to play.
  virtual void OnAdStarted(const std::string& /*placement*/) {}
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void AddListener(AdListener* l) = 0;
  // A listener going away (its scene was unloaded) is told nothing more.
  virtual void RemoveListener(AdListener* l) = 0;
  virtual void Initialize(const std::string& gameId) = 0;
  virtual bool IsReady(const std::string& placement) const = 0;
  virtual void Show(const std::string& placement) = 0;
};

}  // namespace eng
