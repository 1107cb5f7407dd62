// Two installations of the game on one real vaylo-server through the server's game
// services (each with its own data directory and HTTP client): linking, saved games
// reaching the other, commits at the same moment, revoking, and a server that is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/curl/curl_http.h"
#include "platform/remote/remote_game_services.h"
#include "tests/remote/test_server.h"

namespace {

namespace fs = std::filesystem;
using gametest::Server;
using eng::RequestStatus;
using eng::SavedGameHandle;

// One installation: its data directory, its HTTP client and its services.
struct Installation {
  fs::path dir;
  eng::CurlHttp http{eng::HttpLimits{1000, 3000, 256 * 1024, ""}};
  eng::RemoteGameServices services;
  Installation(const fs::path& d, const std::string& url) : dir(d), services(http, url, d, "test") {
    services.Configure(true);
  }
  // Runs the frame loop until `done` says so (at most five seconds).
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      http.Poll();
      services.Poll(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool SignIn() {
    int result = -1;
    services.SignIn([&](bool ok) { result = ok; });
    return PumpUntil([&] { return result >= 0; }) && result == 1;
  }
  std::pair<RequestStatus, SavedGameHandle> Open(const std::string& name) {
    std::optional<std::pair<RequestStatus, SavedGameHandle>> r;
    services.OpenSavedGame(name, false, [&](RequestStatus s, SavedGameHandle h) { r.emplace(s, h); });
    EXPECT_TRUE(PumpUntil([&] { return r.has_value(); }));
    return r.value_or(std::pair{RequestStatus::Timeout, SavedGameHandle{}});
  }
  std::string Read(const SavedGameHandle& h) {
    std::optional<std::string> bytes;
    services.ReadSavedGame(h, [&](RequestStatus s, std::string b) {
      EXPECT_EQ(s, RequestStatus::Success);
      bytes = b;
    });
    EXPECT_TRUE(PumpUntil([&] { return bytes.has_value(); }));
    return bytes.value_or("");
  }
  // Starts a commit; the status lands in `out` once the loop has delivered it.
  void StartCommit(const SavedGameHandle& h, const std::string& bytes, std::optional<RequestStatus>& out) {
    services.CommitSavedGame(h, 12.5, "Saved game", bytes, [&out](RequestStatus s) { out = s; });
  }
  RequestStatus Commit(const SavedGameHandle& h, const std::string& bytes) {
    std::optional<RequestStatus> s;
    StartCommit(h, bytes, s);
    EXPECT_TRUE(PumpUntil([&] { return s.has_value(); }));
    return s.value_or(RequestStatus::Timeout);
  }
  // The game's answer to a conflict: open again, merge (here: append), commit again.
  RequestStatus CommitMerged(const std::string& name, const std::string& mine) {
    for (int i = 0; i < 5; ++i) {
      auto [status, h] = Open(name);
      if (status != RequestStatus::Success) return status;
      std::string merged = Read(h);
      if (merged.find(mine) == std::string::npos) merged += mine;
      RequestStatus c = Commit(h, merged);
      if (c != RequestStatus::Conflict) return c;
    }
    return RequestStatus::Conflict;
  }
};

class RemoteServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vaylo-remote-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    server_ = std::make_unique<Server>(root_ / "server");
    ASSERT_NE(server_->port(), 0) << "the server did not start";
    a_ = std::make_unique<Installation>(root_ / "a", server_->url());
    b_ = std::make_unique<Installation>(root_ / "b", server_->url());
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    server_.reset();
    fs::remove_all(root_);
  }
  // B joins A's account with a code A shows.
  void Link() {
    std::string code;
    a_->services.ShowLinkCode([&](std::string c) { code = c.empty() ? "-" : c; });
    ASSERT_TRUE(a_->PumpUntil([&] { return !code.empty(); }));
    ASSERT_EQ(code.size(), 8u);
    int linked = -1;
    b_->services.EnterLinkCode(code, [&](bool ok) { linked = ok; });
    ASSERT_TRUE(b_->PumpUntil([&] { return linked >= 0; }));
    ASSERT_EQ(linked, 1);
    ASSERT_TRUE(b_->services.signedIn());
  }

  fs::path root_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Installation> a_, b_;
};

TEST_F(RemoteServicesTest, ProgressReachesTheLinkedInstallation) {
  ASSERT_TRUE(a_->SignIn());
  const fs::path token = root_ / "a" / "services" / "device-token";
  ASSERT_TRUE(fs::exists(token));
  EXPECT_EQ(fs::status(token).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto [status, h] = a_->Open("cloud");
  ASSERT_EQ(status, RequestStatus::Success);
  EXPECT_EQ(h.revision, 0u);
  EXPECT_EQ(a_->Read(h), "");
  EXPECT_EQ(a_->Commit(h, "level 7"), RequestStatus::Success);
  ASSERT_TRUE(b_->SignIn());  // an account of its own first; linking moves it over
  Link();
  auto [bs, bh] = b_->Open("cloud");
  ASSERT_EQ(bs, RequestStatus::Success);
  EXPECT_EQ(bh.revision, 1u);
  EXPECT_EQ(b_->Read(bh), "level 7");
  // An achievement one unlocks is listed on the other after its next sign-in.
  bool reported = false;
  a_->services.ReportAchievement("ach_level_1", 100, [&](bool ok) { reported = ok; });
  ASSERT_TRUE(a_->PumpUntil([&] { return reported; }));
  ASSERT_TRUE(b_->SignIn());
  EXPECT_EQ(b_->services.UnlockedAchievements(), std::vector<std::string>{"ach_level_1"});
  // A new game on the same folder keeps its token: it signs in to the same account.
  Installation again(root_ / "a", server_->url());
  EXPECT_TRUE(again.services.hasToken());
  ASSERT_TRUE(again.SignIn());
  EXPECT_EQ(again.Read(again.Open("cloud").second), "level 7");
}

TEST_F(RemoteServicesTest, CommitsAtTheSameMomentBothSurvive) {
  ASSERT_TRUE(a_->SignIn());
  Link();
  auto ha = a_->Open("cloud").second;
  auto hb = b_->Open("cloud").second;
  std::optional<RequestStatus> sa, sb;
  a_->StartCommit(ha, "[a]", sa);
  b_->StartCommit(hb, "[b]", sb);
  ASSERT_TRUE(a_->PumpUntil([&] {
    b_->http.Poll();
    b_->services.Poll(0);
    return sa && sb;
  }));
  ASSERT_TRUE((*sa == RequestStatus::Success && *sb == RequestStatus::Conflict) ||
              (*sa == RequestStatus::Conflict && *sb == RequestStatus::Success))
      << static_cast<int>(*sa) << " " << static_cast<int>(*sb);
  Installation& loser = *sa == RequestStatus::Conflict ? *a_ : *b_;
  EXPECT_EQ(loser.CommitMerged("cloud", *sa == RequestStatus::Conflict ? "[a]" : "[b]"), RequestStatus::Success);
  const std::string final = a_->Read(a_->Open("cloud").second);
  EXPECT_NE(final.find("[a]"), std::string::npos) << final;
  EXPECT_NE(final.find("[b]"), std::string::npos) << final;
}

TEST_F(RemoteServicesTest, ARevokedInstallationSignsOutCleanly) {
  ASSERT_TRUE(a_->SignIn());
  Link();
  std::vector<eng::RemoteGameServices::DeviceInfo> devices;
  bool listed = false;
  a_->services.ListDevices([&](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> d) {
    listed = ok;
    devices = d;
  });
  ASSERT_TRUE(a_->PumpUntil([&] { return listed; }));
  ASSERT_EQ(devices.size(), 2u);
  const auto other = devices[0].current ? devices[1] : devices[0];
  int revoked = -1;
  a_->services.RevokeDevice(other.id, [&](bool ok) { revoked = ok; });
  ASSERT_TRUE(a_->PumpUntil([&] { return revoked >= 0; }));
  ASSERT_EQ(revoked, 1);
  EXPECT_EQ(b_->Open("cloud").first, RequestStatus::AuthError);
  EXPECT_FALSE(b_->services.signedIn());
  EXPECT_FALSE(b_->services.hasToken());
  EXPECT_FALSE(fs::exists(root_ / "b" / "services" / "device-token"));
  // A still works; signing itself out forgets its token too.
  EXPECT_EQ(a_->Open("cloud").first, RequestStatus::Success);
  a_->services.SignOut();
  EXPECT_FALSE(a_->services.signedIn());
  EXPECT_FALSE(fs::exists(root_ / "a" / "services" / "device-token"));
}

TEST_F(RemoteServicesTest, AServerThatIsGoneTimesOutAndKeepsTheToken) {
  ASSERT_TRUE(a_->SignIn());
  server_->Stop();
  auto [status, h] = a_->Open("cloud");
  EXPECT_EQ(status, RequestStatus::Timeout);
  EXPECT_FALSE(h.valid);
  EXPECT_TRUE(a_->services.hasToken());  // a network failure is no reason to forget the account
}

}  // namespace
