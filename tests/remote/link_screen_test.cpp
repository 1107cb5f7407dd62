// The linking screen of the game-services menu on the real game: with the server's
// services it shows a code that another installation can use, and joins an account by a
// typed code; with the local folder it says linking needs the server.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/curl/curl_http.h"
#include "platform/local/local_game_services.h"
#include "platform/remote/remote_game_services.h"
#include "platform/ui/widgets.h"
#include "tests/game/test_game.h"
#include "tests/remote/test_server.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

class LinkScreenTest : public TestGame {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vaylo-link-" + std::to_string(getpid()));
    fs::remove_all(root_);
    server_ = std::make_unique<Server>(root_ / "server");
    ASSERT_NE(server_->port(), 0);
  }
  void TearDown() override {
    world.reset();
    Strings::ChangeLanguage("EN");
    server_.reset();
    fs::remove_all(root_);
  }
  void Boot(eng::GameServices& services) {
    fake.platform.services = &services;
    TestGame::SetUp();
  }
  // Frames as the app runs them, until `done` (at most five seconds of wall time).
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      http_.Poll();
      fake.platform.services->Poll(0);
      Frame();
    }
    return true;
  }
  std::string Message() {
    eng::Node* n = scene().Find("linkMessage");
    return n && n->getComponent<eng::Label>() ? n->getComponent<eng::Label>()->text : "<none>";
  }
  eng::TextField* CodeField() {
    eng::Node* n = scene().Find("linkCodeField");
    return n ? n->getComponent<eng::TextField>() : nullptr;
  }

  fs::path root_;
  std::unique_ptr<Server> server_;
  eng::CurlHttp http_{eng::HttpLimits{1000, 3000, 64 * 1024, ""}};
};

TEST_F(LinkScreenTest, ShowsACodeAnotherInstallationCanUse) {
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  bool signedIn = false;
  services.SignIn([&](bool ok) { signedIn = ok; });
  fake.platform.services = &services;
  Boot(services);
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  Strings::ChangeLanguage("LT");
  ASSERT_TRUE(Call("OpenLinkPanel"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.linkHint"));
  ASSERT_TRUE(Call("ShowLinkCode"));
  ASSERT_TRUE(RunUntil([&] { return Message().find('-') != std::string::npos; })) << Message();
  EXPECT_EQ(Message().rfind(GameTexts::Get("accounts.codeIs"), 0), 0u) << Message();  // in Lithuanian
  const std::string code = Message().substr(Message().size() - 9);

  // The other installation types it (as shown, with the dash).
  eng::CurlHttp otherHttp;
  eng::RemoteGameServices other(otherHttp, server_->url(), root_ / "other", "other");
  int linked = -1;
  other.EnterLinkCode(code, [&](bool ok) { linked = ok; });
  ASSERT_TRUE(RunUntil([&] {
    otherHttp.Poll();
    other.Poll(0);
    return linked >= 0;
  }));
  EXPECT_EQ(linked, 1);

  // Both are listed; signing out the others revokes the second installation.
  ASSERT_TRUE(Call("ListServerDevices"));
  ASSERT_TRUE(RunUntil([&] { return Message().find("other") != std::string::npos; })) << Message();
  EXPECT_NE(Message().find("game " + GameTexts::Get("accounts.thisDevice")), std::string::npos) << Message();
  ASSERT_TRUE(Call("SignOutOtherDevices"));
  ASSERT_TRUE(RunUntil([&] { return Message() == GameTexts::Get("accounts.revoked"); })) << Message();
  std::optional<eng::RequestStatus> opened;
  other.Configure(true);
  other.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus st, eng::SavedGameHandle) { opened = st; });
  ASSERT_TRUE(RunUntil([&] {
    otherHttp.Poll();
    other.Poll(0);
    return opened.has_value();
  }));
  EXPECT_EQ(*opened, eng::RequestStatus::AuthError);
}

TEST_F(LinkScreenTest, JoinsTheAccountOfATypedCode) {
  eng::CurlHttp otherHttp;
  eng::RemoteGameServices other(otherHttp, server_->url(), root_ / "other", "other");
  bool otherIn = false;
  std::string code;
  other.SignIn([&](bool ok) {
    otherIn = ok;
    other.ShowLinkCode([&](std::string c) { code = c; });
  });
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  Boot(services);
  ASSERT_TRUE(RunUntil([&] {
    otherHttp.Poll();
    other.Poll(0);
    return !code.empty();
  }));
  ASSERT_TRUE(Call("OpenLinkPanel"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.signInFirst"));
  ASSERT_NE(CodeField(), nullptr);
  CodeField()->text = "nope-nope";
  ASSERT_TRUE(Call("LinkWithEnteredCode"));
  ASSERT_TRUE(RunUntil([&] { return Message() == GameTexts::Get("accounts.failed"); })) << Message();
  CodeField()->text = code;
  ASSERT_TRUE(Call("LinkWithEnteredCode"));
  ASSERT_TRUE(RunUntil([&] { return Message() == GameTexts::Get("accounts.linked"); })) << Message();
  EXPECT_TRUE(services.signedIn());
}

TEST_F(LinkScreenTest, DeletingTheAccountAsksTwiceThenRemovesItsSavedGames) {
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  services.Configure(true);
  bool signedIn = false;
  services.SignIn([&](bool ok) { signedIn = ok; });
  Boot(services);
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  std::optional<eng::RequestStatus> committed;
  services.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
    services.CommitSavedGame(h, 1, "d", "1|2|3", [&](eng::RequestStatus s) { committed = s; });
  });
  ASSERT_TRUE(RunUntil([&] { return committed.has_value(); }));
  ASSERT_EQ(*committed, eng::RequestStatus::Success);
  ASSERT_TRUE(Call("OpenLinkPanel"));
  ASSERT_TRUE(Call("DeleteServerAccount"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.deleteConfirm"));
  EXPECT_TRUE(services.signedIn());
  ASSERT_TRUE(Call("DeleteServerAccount"));
  ASSERT_TRUE(RunUntil([&] { return Message() == GameTexts::Get("accounts.deleted"); })) << Message();
  EXPECT_FALSE(services.signedIn());
  EXPECT_FALSE(fs::exists(root_ / "game" / "services" / "device-token"));
  // Signing in again makes a new, empty account.
  signedIn = false;
  services.SignIn([&](bool ok) { signedIn = ok; });
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  std::optional<eng::SavedGameHandle> opened;
  services.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) { opened = h; });
  ASSERT_TRUE(RunUntil([&] { return opened.has_value(); }));
  EXPECT_EQ(opened->revision, 0u);
}

TEST_F(LinkScreenTest, TheLocalFolderCannotLink) {
  eng::LocalGameServices local(root_ / "local");
  Boot(local);
  ASSERT_TRUE(Call("OpenGPGmenu"));
  ASSERT_TRUE(Call("OpenLinkPanel"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.localOnly"));
  ASSERT_TRUE(Call("ShowLinkCode"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.localOnly"));
}

}  // namespace
}  // namespace gametest
