// The linking screen of the game-services menu on the real game: with the server's
// services it shows a code that another installation can use, and joins an account by a
// typed code; with the local folder it says linking needs the server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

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
    WallClockFrames clock;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      http_.Poll();
      fake.platform.services->Poll(0);
      Frame(clock.Next());
    }
    return true;
  }
  std::string Message() {
    eng::Node* n = scene().Find("linkMessage");
    return n && n->getComponent<eng::Label>() ? n->getComponent<eng::Label>()->text : "<none>";
  }
  std::string Label(const char* name) {
    eng::Node* n = scene().Find(name);
    return n && n->getComponent<eng::Label>() ? n->getComponent<eng::Label>()->text : "<none>";
  }
  // The device list's rows as shown, one a line; " [sign out]" marks a row's own button.
  std::string Rows() {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      eng::Node* row = scene().Find("deviceRow" + std::to_string(i));
      if (!GameManagerScr::Showing(row)) continue;
      out += row->find("deviceName")->getComponent<eng::Label>()->text +
             (GameManagerScr::Showing(row->find("revokeDeviceButton" + std::to_string(i))) ? " [sign out]" : "") + "\n";
    }
    return out;
  }
  // Joins the account the game is signed in to from a new installation named `name`.
  std::unique_ptr<eng::RemoteGameServices> Join(eng::RemoteGameServices& services, eng::CurlHttp& h,
                                                const std::string& name) {
    std::string code;
    services.ShowLinkCode([&](std::string c) { code = c.empty() ? "-" : c; });
    EXPECT_TRUE(RunUntil([&] { return !code.empty(); }));
    auto joiner = std::make_unique<eng::RemoteGameServices>(h, server_->url(), root_ / name, name);
    int linked = -1;
    joiner->EnterLinkCode(code, [&](bool ok) { linked = ok; });
    EXPECT_TRUE(RunUntil([&] {
      h.Poll();
      joiner->Poll(0);
      return linked >= 0;
    }));
    EXPECT_EQ(linked, 1) << name;
    return joiner;
  }
  // How the installation's next request is answered: Success or AuthError once revoked.
  eng::RequestStatus NextRequest(eng::RemoteGameServices& other, eng::CurlHttp& h) {
    std::optional<eng::RequestStatus> opened;
    other.Configure(true);
    other.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus st, eng::SavedGameHandle) { opened = st; });
    EXPECT_TRUE(RunUntil([&] {
      h.Poll();
      other.Poll(0);
      return opened.has_value();
    }));
    return opened.value_or(eng::RequestStatus::Timeout);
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
  ASSERT_NE(CodeField(), nullptr);
  EXPECT_EQ(CodeField()->placeholder, GameTexts::Get("accounts.codePlaceholder"));  // in Lithuanian
  ASSERT_TRUE(Call("ShowLinkCode"));
  EXPECT_TRUE(gm->linkBusy);
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  // The server's ten minutes, in Lithuanian; the code on its own line, as typed elsewhere.
  EXPECT_EQ(Message(), GameTexts::Format("accounts.codeShown", {"10"}));
  const std::string code = Label("linkCode");
  ASSERT_EQ(code.size(), 9u) << code;
  EXPECT_EQ(code[4], '-');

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

  // Both are listed, this computer first; signing out the others revokes the second
  // installation, and a second time there is no other left.
  ASSERT_TRUE(Call("ListServerDevices"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Rows(), "game " + GameTexts::Get("accounts.thisDevice") + "\nother [sign out]\n");
  EXPECT_EQ(Label("linkCode"), "");
  ASSERT_TRUE(Call("SignOutOtherDevices"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.revoked"));
  ASSERT_TRUE(Call("SignOutOtherDevices"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.noOthers"));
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

// A long device list is cut after four names with a count of the rest.
TEST_F(LinkScreenTest, ManyDevicesAreCountedBeyondFour) {
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  bool signedIn = false;
  services.SignIn([&](bool ok) { signedIn = ok; });
  Boot(services);
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  for (int i = 0; i < 5; ++i) {
    std::string code;
    services.ShowLinkCode([&](std::string c) { code = c.empty() ? "-" : c; });
    ASSERT_TRUE(RunUntil([&] { return !code.empty(); }));
    eng::CurlHttp h;
    eng::RemoteGameServices joiner(h, server_->url(), root_ / ("joiner" + std::to_string(i)), "pc" + std::to_string(i));
    int linked = -1;
    joiner.EnterLinkCode(code, [&](bool ok) { linked = ok; });
    ASSERT_TRUE(RunUntil([&] {
      h.Poll();
      joiner.Poll(0);
      return linked >= 0;
    }));
    ASSERT_EQ(linked, 1);
  }
  ASSERT_TRUE(Call("OpenLinkPanel"));
  ASSERT_TRUE(Call("ListServerDevices"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Rows(), "game " + GameTexts::Get("accounts.thisDevice") +
                        "\npc0 [sign out]\npc1 [sign out]\npc2 [sign out]\n");
  EXPECT_EQ(Label("linkDeviceNote"), GameTexts::Format("accounts.moreDevices", {"2"}));
}

// One chosen device of two is signed out from its row: it is refused from then on, the
// other stays signed in, and the list shown again lacks only the chosen one.
TEST_F(LinkScreenTest, SignsOutOneChosenDeviceAndTheOtherStays) {
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  bool signedIn = false;
  services.SignIn([&](bool ok) { signedIn = ok; });
  Boot(services);
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  eng::CurlHttp h1, h2;
  auto laptop = Join(services, h1, "laptop");
  auto tablet = Join(services, h2, "tablet");
  ASSERT_TRUE(Call("OpenLinkPanel"));
  ASSERT_TRUE(Call("ListServerDevices"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  const std::string me = "game " + GameTexts::Get("accounts.thisDevice");
  ASSERT_EQ(Rows(), me + "\nlaptop [sign out]\ntablet [sign out]\n");
  // This computer's row has no button, and a press for it (or past the list) does nothing.
  for (const char* row : {"0", "3", "x"}) {
    ASSERT_TRUE(Call("RevokeListedDevice", std::string(row)));
    EXPECT_FALSE(gm->linkBusy) << row;
  }
  EXPECT_TRUE(services.signedIn());
  ASSERT_TRUE(Call("RevokeListedDevice", std::string("2")));
  EXPECT_TRUE(gm->linkBusy);
  EXPECT_EQ(Rows(), "");  // the rows wait with the buttons
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Rows(), me + "\nlaptop [sign out]\n");
  EXPECT_EQ(Label("linkDeviceNote"), GameTexts::Format("accounts.deviceRevoked", {"tablet"}));
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(NextRequest(*tablet, h2), eng::RequestStatus::AuthError);
  EXPECT_EQ(NextRequest(*laptop, h1), eng::RequestStatus::Success);
  EXPECT_TRUE(services.signedIn());
}

// A device another computer signed out meanwhile: the press says it did not work, and the
// list shown again is the server's.
TEST_F(LinkScreenTest, SigningOutADeviceAlreadyGoneSaysSo) {
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  bool signedIn = false;
  services.SignIn([&](bool ok) { signedIn = ok; });
  Boot(services);
  ASSERT_TRUE(RunUntil([&] { return signedIn; }));
  eng::CurlHttp h;
  auto laptop = Join(services, h, "laptop");
  ASSERT_TRUE(Call("OpenLinkPanel"));
  ASSERT_TRUE(Call("ListServerDevices"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  ASSERT_EQ(Rows(), "game " + GameTexts::Get("accounts.thisDevice") + "\nlaptop [sign out]\n");
  // Signed out meanwhile (as "Sign out others" does), behind the list on the screen.
  std::optional<bool> gone;
  services.ListDevices([&](bool, std::vector<eng::RemoteGameServices::DeviceInfo> devices) {
    for (const auto& d : devices)
      if (!d.current) services.RevokeDevice(d.id, [&](bool ok) { gone = ok; });
  });
  ASSERT_TRUE(RunUntil([&] { return gone.has_value(); }));
  ASSERT_TRUE(*gone);
  ASSERT_TRUE(Call("RevokeListedDevice", std::string("1")));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Rows(), "game " + GameTexts::Get("accounts.thisDevice") + "\n");
  EXPECT_EQ(Label("linkDeviceNote"), GameTexts::Format("accounts.deviceNotRevoked", {"laptop"}));
  EXPECT_TRUE(services.signedIn());
}

// Linking joins the other computer's account and merges both sides' progress at once:
// this computer shows the other's best, and the account's saved game gets this one's.
TEST_F(LinkScreenTest, JoinsTheAccountOfATypedCodeAndMergesBothSides) {
  eng::CurlHttp otherHttp;
  eng::RemoteGameServices other(otherHttp, server_->url(), root_ / "other", "other");
  other.Configure(true);
  std::string code;
  other.SignIn([&](bool) {
    other.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
      other.CommitSavedGame(h, 1, "other", "900|0|4|0|0|50|0|0|0|0|0|0|1", [&](eng::RequestStatus) {
        other.ShowLinkCode([&](std::string c) { code = c.empty() ? "-" : c; });
      });
    });
  });
  eng::RemoteGameServices services(http_, server_->url(), root_ / "game", "game");
  fake.prefs.SetInt("bscore2", 300);
  Boot(services);
  ASSERT_TRUE(RunUntil([&] {
    otherHttp.Poll();
    other.Poll(0);
    return !code.empty();
  }));
  ASSERT_EQ(code.size(), 8u);
  ASSERT_TRUE(Call("OpenLinkPanel"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.signInFirst"));
  // Nothing typed: the button says what it needs instead of doing nothing.
  ASSERT_TRUE(Call("LinkWithEnteredCode"));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.typeCodeFirst"));
  CodeField()->text = code;
  ASSERT_TRUE(Call("LinkWithEnteredCode"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy && !gm->isSaving; })) << Message();
  EXPECT_EQ(Message(), GameTexts::Get("accounts.linked"));
  EXPECT_TRUE(services.signedIn());
  EXPECT_TRUE(gm->logged);
  EXPECT_TRUE(fake.prefs.GetBool("gpg"));
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 900);
  std::optional<std::string> record;
  other.OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus, eng::SavedGameHandle h) {
    other.ReadSavedGame(h, [&](eng::RequestStatus, std::string bytes) { record = bytes; });
  });
  ASSERT_TRUE(RunUntil([&] {
    otherHttp.Poll();
    other.Poll(0);
    return record.has_value();
  }));
  EXPECT_EQ(record->rfind("900|300|", 0), 0u) << *record;
}

// What went wrong is said: a wrong or expired code, too many tries, no server.
TEST_F(LinkScreenTest, AFailedLinkSaysWhy) {
  Server shortCodes(root_ / "short", {"--link-code-seconds", "1"});
  ASSERT_NE(shortCodes.port(), 0);
  eng::RemoteGameServices onMain(http_, server_->url(), root_ / "game", "game");
  eng::RemoteGameServices onShort(http_, shortCodes.url(), root_ / "game2", "game");
  Boot(onMain);
  std::string expired;
  {
    eng::CurlHttp h;
    eng::RemoteGameServices shower(h, shortCodes.url(), root_ / "shower", "shower");
    shower.SignIn([&](bool) { shower.ShowLinkCode([&](std::string c) { expired = c.empty() ? "-" : c; }); });
    ASSERT_TRUE(RunUntil([&] {
      h.Poll();
      shower.Poll(0);
      return !expired.empty();
    }));
    ASSERT_EQ(expired.size(), 8u);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_TRUE(Call("OpenLinkPanel"));
  struct Step {
    const char* what;
    eng::RemoteGameServices* services;
    std::string code;
    const char* want;
  };
  const std::vector<Step> steps = {
      {"a wrong code", &onMain, "ABCD-EFGH", "accounts.codeRefused"},
      {"an expired code", &onShort, expired, "accounts.codeRefused"},
      // Five tries a minute from one address: the first above took one.
      {"wrong again", &onMain, "ABCD-EFGJ", "accounts.codeRefused"},
      {"wrong again", &onMain, "ABCD-EFGK", "accounts.codeRefused"},
      {"wrong again", &onMain, "ABCD-EFGL", "accounts.codeRefused"},
      {"wrong again", &onMain, "ABCD-EFGM", "accounts.codeRefused"},
      {"past the limit", &onMain, "ABCD-EFGN", "accounts.tooManyTries"},
  };
  for (const Step& step : steps) {
    fake.platform.services = step.services;
    CodeField()->text = step.code;
    ASSERT_TRUE(Call("LinkWithEnteredCode"));
    ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; })) << step.what;
    EXPECT_EQ(Message(), GameTexts::Get(step.want)) << step.what;
    EXPECT_FALSE(step.services->signedIn()) << step.what;
  }
  shortCodes.Stop();
  fake.platform.services = &onShort;
  CodeField()->text = "ABCD-EFGH";
  ASSERT_TRUE(Call("LinkWithEnteredCode"));
  ASSERT_TRUE(RunUntil([&] { return !gm->linkBusy; }));
  EXPECT_EQ(Message(), GameTexts::Get("accounts.unreachable"));
  fake.platform.services = &onMain;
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
  // Signed out in the game too: the next start makes no new account by itself.
  EXPECT_FALSE(gm->logged);
  EXPECT_FALSE(fake.prefs.HasKey("gpg"));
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
