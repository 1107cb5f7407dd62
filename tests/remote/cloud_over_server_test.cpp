// The game's own cloud flow (consent, sign-in, the first read, a save on request) on the
// server's game services: what one installation saves reaches another one linked to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/game_manager.h"
#include "platform/curl/curl_http.h"
#include "platform/remote/remote_game_services.h"
#include "tests/game/test_game.h"
#include "tests/remote/test_server.h"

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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      services_->Poll(scene().time().realtime);
      http_.Poll();
      Frame();
    }
    return true;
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
  std::string code;
  services_->ShowLinkCode([&](std::string c) { code = c.empty() ? "-" : c; });
  ASSERT_TRUE(RunUntil([&] { return !code.empty(); }));
  eng::CurlHttp otherHttp;
  eng::RemoteGameServices other(otherHttp, server_->url(), root_ / "other", "other");
  other.Configure(true);
  int linked = -1;
  std::optional<std::string> record;
  other.EnterLinkCode(code, [&](bool ok) {
    linked = ok;
    other.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
      other.ReadSavedGame(h, [&](eng::RequestStatus, std::string bytes) { record = bytes; });
    });
  });
  ASSERT_TRUE(RunUntil([&] {
    otherHttp.Poll();
    other.Poll(0);
    return record.has_value();
  }));
  EXPECT_EQ(linked, 1);
  // The game's record: its fields joined by '|'.
  EXPECT_GE(std::count(record->begin(), record->end(), '|'), 10) << *record;
}

}  // namespace
}  // namespace gametest
