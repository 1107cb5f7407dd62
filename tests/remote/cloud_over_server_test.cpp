// The game's own cloud flow (consent, sign-in, the first read, a save on request) on the
// server's game services: what one installation saves reaches another one linked to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/game_manager.h"
#include "platform/curl/curl_http.h"
#include "platform/remote/remote_game_services.h"
#include "tests/game/test_game.h"
#include "tests/remote/test_server.h"
#include "ui/game_texts.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

class CloudOverServerTest : public TestGame {
 protected:
  void PrepareStore() override {}  // the player has not accepted the policy yet
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vaylo-cloud-server-" + std::to_string(getpid()));
    fs::remove_all(root_);
    server_ = std::make_unique<Server>(root_ / "server");
    ASSERT_NE(server_->port(), 0);
    services_ = std::make_unique<eng::RemoteGameServices>(http_, server_->url(), root_ / "game", "game");
    fake.platform.services = services_.get();
    TestGame::SetUp();
  }
  void TearDown() override {
    world.reset();
    services_.reset();
    server_.reset();
    fs::remove_all(root_);
  }
  bool RunUntil(const std::function<bool()>& done) {
    WallClockFrames clock;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      services_->Poll(scene().time().realtime);
      http_.Poll();
      Frame(clock.Next());
    }
    return true;
  }

  // Another installation, joined to this one's account with a code this one shows.
  struct Other {
    eng::CurlHttp http;
    eng::RemoteGameServices services;
    Other(const std::string& url, const fs::path& folder) : services(http, url, folder, "other") {
      services.Configure(true);
    }
    void Poll() {
      http.Poll();
      services.Poll(0);
    }
  };
  std::unique_ptr<Other> LinkOther() {
    std::string code;
    services_->ShowLinkCode([&](std::string c) { code = c.empty() ? "-" : c; });
    if (!RunUntil([&] { return !code.empty(); })) return nullptr;
    auto other = std::make_unique<Other>(server_->url(), root_ / "other");
    int linked = -1;
    other->services.EnterLinkCode(code, [&](bool ok) { linked = ok; });
    if (!RunUntil([&] { other->Poll(); return linked != -1; }) || linked != 1) return nullptr;
    return other;
  }
  std::optional<std::string> ReadOnOther(Other& other) {
    std::optional<std::string> record;
    other.services.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
      other.services.ReadSavedGame(h, [&](eng::RequestStatus, std::string bytes) { record = bytes; });
    });
    RunUntil([&] { other.Poll(); return record.has_value(); });
    return record;
  }

  fs::path root_;
  std::unique_ptr<Server> server_;
  eng::CurlHttp http_{eng::HttpLimits{1000, 3000, 64 * 1024, ""}};
  std::unique_ptr<eng::RemoteGameServices> services_;
};

TEST_F(CloudOverServerTest, WhatOneInstallationSavesReachesTheLinkedOne) {
  ASSERT_TRUE(Call("ConfirmPolicy"));
  ASSERT_TRUE(RunUntil([&] { return bool(gm->logged) && !gm->cloudReadPending; }));
  EXPECT_TRUE(services_->signedIn());
  ASSERT_TRUE(Call("SaveGPGdata"));
  ASSERT_TRUE(RunUntil([&] { return !gm->isSaving; }));

  // Another installation joins with a code and reads the record the game wrote.
  std::unique_ptr<Other> other = LinkOther();
  ASSERT_TRUE(other);
  const std::optional<std::string> record = ReadOnOther(*other);
  ASSERT_TRUE(record.has_value());
  // The game's record: its fields joined by '|'.
  EXPECT_GE(std::count(record->begin(), record->end(), '|'), 10) << *record;
}

// Another device commits between this installation's read and its commit: the server
// refuses the late commit (a conflict), and the flow reads again, merges and commits, so
// both devices' progress is in the cloud.
TEST_F(CloudOverServerTest, ACommitAnotherDeviceOvertookIsMergedAndCommittedAgain) {
  ASSERT_TRUE(Call("ConfirmPolicy"));
  ASSERT_TRUE(RunUntil([&] { return bool(gm->logged) && !gm->cloudReadPending && !gm->isSaving; }));
  std::unique_ptr<Other> other = LinkOther();
  ASSERT_TRUE(other);

  // The other device's commit lands while this one's save is between its read and its
  // commit: the decorator lets it through just before passing the game's commit on.
  struct Overtaken : eng::GameServices {
    eng::GameServices& inner;
    std::function<void()> beforeFirstCommit;
    int commits = 0;
    std::vector<eng::RequestStatus> answers;
    explicit Overtaken(eng::GameServices& s) : inner(s) {}
    void Configure(bool b) override { inner.Configure(b); }
    bool signedIn() const override { return inner.signedIn(); }
    bool remembersSignIn() const override { return inner.remembersSignIn(); }
    void SignIn(std::function<void(bool)> d) override { inner.SignIn(std::move(d)); }
    void SignOut() override { inner.SignOut(); }
    void ReportAchievement(const std::string& id, double p, std::function<void(bool)> d) override {
      inner.ReportAchievement(id, p, std::move(d));
    }
    void OpenSavedGame(const std::string& n, bool del,
                       std::function<void(eng::RequestStatus, eng::SavedGameHandle)> d) override {
      inner.OpenSavedGame(n, del, std::move(d));
    }
    void ReadSavedGame(const eng::SavedGameHandle& h, std::function<void(eng::RequestStatus, std::string)> d) override {
      inner.ReadSavedGame(h, std::move(d));
    }
    void CommitSavedGame(const eng::SavedGameHandle& h, double t, const std::string& desc, const std::string& bytes,
                         std::function<void(eng::RequestStatus)> d) override {
      if (commits++ == 0 && beforeFirstCommit) beforeFirstCommit();
      inner.CommitSavedGame(h, t, desc, bytes, [this, d = std::move(d)](eng::RequestStatus st) {
        answers.push_back(st);
        d(st);
      });
    }
    void DeleteSavedGame(const eng::SavedGameHandle& h) override { inner.DeleteSavedGame(h); }
    void Poll(double rt) override { inner.Poll(rt); }
  } overtaken(*services_);
  overtaken.beforeFirstCommit = [&] {
    bool done = false;
    other->services.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
      other->services.CommitSavedGame(h, 1, "other", "900|0|4|0|0|50|0|0|0|0|0|0|1",
                            [&](eng::RequestStatus st) { done = st == eng::RequestStatus::Success; });
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!done && std::chrono::steady_clock::now() < end) other->Poll();
    ASSERT_TRUE(done) << "the other device's commit";
  };
  fake.platform.services = &overtaken;

  fake.prefs.SetInt("bscore2", 300);
  ASSERT_TRUE(Call("SaveGPGdata"));
  ASSERT_TRUE(RunUntil([&] { return !gm->isSaving; }));
  ASSERT_GE(overtaken.answers.size(), 2u);
  EXPECT_EQ(overtaken.answers.front(), eng::RequestStatus::Conflict);
  EXPECT_EQ(overtaken.answers.back(), eng::RequestStatus::Success);
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 900) << "the other device's best, merged in";
  EXPECT_FALSE(fake.prefs.GetBool(gm->CLOUD_PENDING_KEY));

  const std::optional<std::string> record = ReadOnOther(*other);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->rfind("900|300|", 0), 0u) << "both bests in the cloud: " << *record;
  fake.platform.services = services_.get();
}

// Another computer revokes this one: its next save gets 401, and the game signs out as
// cleanly as a log-out would leave the account, but keeps this computer's progress (marked
// for the cloud) and makes no new account by itself at the next start.
TEST_F(CloudOverServerTest, ARevokedInstallationIsSignedOutOfTheGameAndKeepsItsProgress) {
  ASSERT_TRUE(Call("ConfirmPolicy"));
  ASSERT_TRUE(RunUntil([&] { return bool(gm->logged) && !gm->cloudReadPending && !gm->isSaving; }));
  ASSERT_TRUE(fake.prefs.GetBool("gpg"));
  std::unique_ptr<Other> other = LinkOther();
  ASSERT_TRUE(other);
  std::vector<eng::RemoteGameServices::DeviceInfo> devices;
  bool listed = false;
  other->services.ListDevices([&](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> d) {
    listed = ok;
    devices = d;
  });
  ASSERT_TRUE(RunUntil([&] { other->Poll(); return listed; }));
  int revoked = -1;
  for (const auto& d : devices)
    if (!d.current) other->services.RevokeDevice(d.id, [&](bool ok) { revoked = ok; });
  ASSERT_TRUE(RunUntil([&] { other->Poll(); return revoked != -1; }));
  ASSERT_EQ(revoked, 1);

  fake.prefs.SetInt("bscore2", 640);
  ASSERT_TRUE(Call("SaveGPGdata"));
  ASSERT_TRUE(RunUntil([&] { return !gm->isSaving && !gm->cloudSyncRunning; }));
  EXPECT_FALSE(services_->signedIn());
  EXPECT_FALSE(gm->logged);
  EXPECT_FALSE(fake.prefs.HasKey("gpg"));
  EXPECT_EQ(fake.prefs.GetInt("bscore2"), 640);
  EXPECT_TRUE(fake.prefs.GetBool(gm->CLOUD_PENDING_KEY));
  EXPECT_FALSE(fs::exists(root_ / "game" / "services" / "device-token"));
  EXPECT_EQ(Text(gm->noticeText), GameTexts::Get("accounts.signedOutNotice"));
}

// Another computer revokes this one while the game is closed: the next start's automatic
// sign-in is refused, and the player is told so instead of finding the game signed out
// without a word; the progress stays.
TEST_F(CloudOverServerTest, ARevocationWhileTheGameWasClosedIsSaidAtTheNextStart) {
  ASSERT_TRUE(Call("ConfirmPolicy"));
  ASSERT_TRUE(RunUntil([&] { return bool(gm->logged) && !gm->cloudReadPending && !gm->isSaving; }));
  std::unique_ptr<Other> other = LinkOther();
  ASSERT_TRUE(other);
  fake.prefs.SetInt("bscore2", 640);
  world.reset();  // the game closes

  std::vector<eng::RemoteGameServices::DeviceInfo> devices;
  bool listed = false;
  other->services.ListDevices([&](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> d) {
    listed = ok;
    devices = d;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (!listed && std::chrono::steady_clock::now() < until) other->Poll();
  ASSERT_TRUE(listed);
  int revoked = -1;
  for (const auto& d : devices)
    if (!d.current) other->services.RevokeDevice(d.id, [&](bool ok) { revoked = ok; });
  while (revoked == -1 && std::chrono::steady_clock::now() < until) other->Poll();
  ASSERT_EQ(revoked, 1);

  // The next start, on the same folder and its stored token.
  services_ = std::make_unique<eng::RemoteGameServices>(http_, server_->url(), root_ / "game", "game");
  fake.platform.services = services_.get();
  ASSERT_TRUE(fake.prefs.GetBool("gpg"));
  TestGame::SetUp();
  ASSERT_TRUE(RunUntil([&] { return !fake.prefs.HasKey("gpg"); }));
  Frames(5);
  EXPECT_FALSE(gm->logged);
  EXPECT_FALSE(services_->signedIn());
  EXPECT_EQ(fake.prefs.GetInt("bscore2"), 640);
  EXPECT_EQ(Text(gm->noticeText), GameTexts::Get("accounts.signedOutNotice"));
}

}  // namespace
}  // namespace gametest
