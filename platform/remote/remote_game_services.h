// The game-services client over our own server: an anonymous account made at the first
// sign-in, this installation's device token in <dataDir>/services/device-token (mode
// 0600), saved games with the server's version numbers, achievements, and linking other
// installations by a one-time code. Requests go through the game's HTTP client (off the
// main thread, with its time limits); every callback is delivered from Poll.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/services.h"

namespace eng {

class RemoteGameServices : public GameServices {
 public:
  // `baseUrl` is the server's base, e.g. "http://127.0.0.1:8787/vaylo/".
  RemoteGameServices(Http& http, std::string baseUrl, std::filesystem::path dataDir, std::string deviceName = "desktop");

  // Whether a device token is kept (the game signs in at start-up when there is one).
  bool hasToken() const { return !token_.empty(); }

  // The local game-services folder this installation used before the server: its saved
  // games are offered to the game's merge (EarlierSavedGame) and its achievements are
  // unlocked on the account at a sign-in, each until it has been carried over once
  // (recorded in <dataDir>/services/carried-over). The folder itself is never changed.
  void CarryOverFrom(std::filesystem::path localFolder);
  std::string EarlierSavedGame(const std::string& name) override;
  void EarlierSavedGameCarried(const std::string& name) override;

  // Linking: a code for another installation to enter (empty on failure), and entering
  // one shown elsewhere (true: this installation now uses that account).
  void ShowLinkCode(std::function<void(std::string code)> done);
  void EnterLinkCode(const std::string& code, std::function<void(bool ok)> done);
  // Why the last linking request (or device request) failed, for the screen to say.
  enum class LinkFailure { None, Refused, TooManyTries, Unreachable, SignedOut, Other };
  LinkFailure lastLinkFailure() const { return linkFailure_; }
  // How long the last code shown stays valid, as the server said (600 when it did not).
  int linkCodeSeconds() const { return linkCodeSeconds_; }
  struct DeviceInfo {
    std::int64_t id = 0;
    std::string name;
    bool current = false;
  };
  void ListDevices(std::function<void(bool ok, std::vector<DeviceInfo>)> done);
  void RevokeDevice(std::int64_t id, std::function<void(bool ok)> done);
  // Deletes the account and every saved game on the server, then signs out.
  void DeleteAccount(std::function<void(bool ok)> done);

  void Configure(bool savedGames) override { savedGames_ = savedGames; }
  bool signedIn() const override { return signedIn_; }
  bool signedOutByService() const override { return signedOutByServer_; }
  void SignIn(std::function<void(bool success)> done) override;
  void SignOut() override;
  void ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) override;
  void OpenSavedGame(const std::string& name, bool forDelete,
                     std::function<void(RequestStatus, SavedGameHandle)> done) override;
  void ReadSavedGame(const SavedGameHandle& h, std::function<void(RequestStatus, std::string bytes)> done) override;
  // A commit on a version another device replaced answers Conflict: open, read, merge
  // and commit again.
  void CommitSavedGame(const SavedGameHandle& h, double playedSeconds, const std::string& description,
                       const std::string& bytes, std::function<void(RequestStatus)> done) override;
  void DeleteSavedGame(const SavedGameHandle& h) override;
  void Poll(double realtime) override;
  std::vector<std::string> UnlockedAchievements() const override { return achievements_; }

 private:
  void Request(std::string method, const std::string& path, std::string body, std::vector<FormField> headers,
               std::function<void(const HttpResult&)> handle);
  // The status of a failed answer; a 401 forgets the token and signs out.
  RequestStatus Failure(const HttpResult& r);
  void Soon(std::function<void()> deliver);
  bool KeepToken(const std::string& token);
  void ForgetToken();
  RequestStatus Gate() const;
  void LoadAchievements(std::function<void(bool ok)> done);
  // Unlocks on the account the local folder's achievements it lacks, once.
  void CarryAchievementsOver();
  bool Carried(const std::string& what) const;
  void MarkCarried(const std::string& what);

  Http& http_;
  std::string base_;
  std::filesystem::path tokenFile_;
  std::filesystem::path carriedFile_;  // what of the local folder was carried over, one a line
  std::string deviceName_;
  std::string token_;
  bool signedIn_ = false;
  bool signedOutByServer_ = false;  // a 401 made this device forget its token
  bool savedGames_ = false;
  std::vector<std::string> achievements_;
  LinkFailure linkFailure_ = LinkFailure::None;
  int linkCodeSeconds_ = 600;
  void NoteLinkAnswer(const HttpResult& r);
  std::filesystem::path earlier_;  // the local folder used before, if any
  struct Opened {
    std::uint64_t version;
    std::string bytes;
  };
  std::map<std::string, Opened> opened_;  // the bytes read when a saved game was opened
  struct Waiting {
    Pending<HttpResult> pending;
    std::function<void(const HttpResult&)> handle;
  };
  std::vector<Waiting> waiting_;
};

}  // namespace eng
