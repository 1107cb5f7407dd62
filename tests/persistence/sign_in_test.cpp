// The sign-in flow and the cloud save against the local game services with their
// latency and failures: the 2-second timer, the answers, the login button, the wipe on
// a login from the settings panel, and the read and write of the saved game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/local/local_game_services.h"
#include "tests/game/test_game.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

// The real game on the local game services in a temporary folder, booted by the test.
class ServicesGame : public TestGame {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vaylo-signin-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    services = std::make_unique<eng::LocalGameServices>(dir);
    fake.platform.services = services.get();
  }
  void TearDown() override {
    world.reset();
    fs::remove_all(dir);
  }
  void PrepareStore() override {}
  void Boot() { TestGame::SetUp(); }
  // One frame as the app runs it: due service answers first.
  void Step() {
    services->Poll(scene().time().realtime);
    Frame();
  }
  // Runs frames until `seconds` of real time have passed since the scene began.
  void RunUntil(double seconds) {
    while (scene().time().realtime < seconds) Step();
  }
  void Settle() {
    for (int i = 0; i < 600 && services->pendingCallbacks() > 0; ++i) Step();
    Step();
  }
  std::string SavedRecord() const {
    std::ifstream in(fs::path(dir) / "services" / "saves" / "vaylo_data", std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Signs the account in directly, as a previous session of the game would have.
  void SignInNow() {
    const double latency = services->settings().latency;
    services->settings().latency = 0;
    services->SignIn([](bool) {});
    services->Poll(scene().time().realtime);
    services->settings().latency = latency;
    ASSERT_TRUE(services->signedIn());
  }

  std::string dir;
  std::unique_ptr<eng::LocalGameServices> services;
};

// ---- the start-up sign-in ----

struct SignInCase {
  const char* name;
  eng::Reachability reachability;
  bool fails;
  double latency;
  int playsAt1s, playsAt2_5s, playsAt4s;
  bool gpgAfter, loggedAfter;
};

class StartupSignInTest : public ServicesGame, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(StartupSignInTest, LoadsLocalOnEveryPath) {
  const SignInCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("gpg", true);
  fake.prefs.SetInt("plays", 5);
  fake.device.SetReachability(c.reachability);
  services->settings().latency = c.latency;
  services->settings().signInFails = c.fails;
  Boot();
  RunUntil(1);
  EXPECT_EQ(fake.prefs.GetInt("plays"), c.playsAt1s) << c.name;
  RunUntil(2.5);
  EXPECT_EQ(fake.prefs.GetInt("plays"), c.playsAt2_5s) << c.name;
  RunUntil(4);
  EXPECT_EQ(fake.prefs.GetInt("plays"), c.playsAt4s) << c.name;
  EXPECT_EQ(gm->plays, c.playsAt4s) << c.name;
  EXPECT_EQ(fake.prefs.HasKey("gpg"), c.gpgAfter) << c.name;
  EXPECT_EQ(gm->logged, c.loggedAfter) << c.name;
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StartupSignInTest,
    ::testing::Values(
        // The timer loads at 2 s, the late answer loads again: two more plays.
        SignInCase{"answer after 3 s", eng::Reachability::Local, false, 3.0, 5, 6, 7, true, true},
        // A quick success: the timer finds the player signed in and does nothing.
        SignInCase{"quick success", eng::Reachability::Local, false, 0.2, 6, 6, 6, true, true},
        // A quick failure forgets the sign-in; the timer still loads once more.
        SignInCase{"quick failure", eng::Reachability::Local, true, 0.2, 6, 7, 7, false, false},
        // Offline: loaded at once, nothing asked, the choice kept for next time.
        SignInCase{"offline", eng::Reachability::None, false, 0.2, 6, 6, 6, true, false}));

TEST_F(ServicesGame, OfflineStartAsksTheServiceNothing) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("gpg", true);
  fake.device.SetReachability(eng::Reachability::None);
  Boot();
  EXPECT_EQ(services->pendingCallbacks(), 0u);
  EXPECT_FALSE(services->signedIn());
}

// ---- consent, then the first sign-in reads the cloud ----

TEST_F(ServicesGame, ConsentThenSignInReadsTheCloudThenLoads) {
  services->settings().latency = 0.3;
  Boot();
  ASSERT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  ASSERT_TRUE(Call("ConfirmPolicy"));
  EXPECT_TRUE(fake.prefs.GetBool("policy"));
  EXPECT_TRUE(gm->justAcceptedPolicy);
  EXPECT_TRUE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_FALSE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  // Signed in at 0.3 s; the saved game opens at 0.6 s and reads at 0.9 s.
  RunUntil(0.5);
  EXPECT_TRUE(gm->logged);
  EXPECT_TRUE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_FALSE(fake.prefs.HasKey("plays"));
  RunUntil(1.2);
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_FALSE(gm->justAcceptedPolicy);
  EXPECT_EQ(fake.prefs.GetInt("plays"), 2);
  EXPECT_TRUE(fake.prefs.GetBool("gpg"));
  // The timer sees the player signed in: no further load.
  RunUntil(3);
  EXPECT_EQ(fake.prefs.GetInt("plays"), 2);
}

TEST_F(ServicesGame, ReadFailureStillLoadsTheDevicesProgress) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("plays", 3);
  services->settings().latency = 0.1;
  services->settings().readFails = true;
  Boot();
  ASSERT_EQ(fake.prefs.GetInt("plays"), 4);
  SignInNow();
  ASSERT_TRUE(Call("LoadData"));
  Settle();
  EXPECT_EQ(fake.prefs.GetInt("plays"), 5);
}

// ---- the login button ----

struct LoginCase {
  const char* name;
  int revives, best, best2;
  bool warns;
};

class LoginButtonTest : public ServicesGame, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginButtonTest, WarnsOnlyWithLocalProgress) {
  const LoginCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  Boot();
  gm->revives = c.revives;
  gm->bestScore = c.best;
  gm->bestScore2 = c.best2;
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_EQ(GameManagerScr::Showing(gm->warningGPGLogin), c.warns) << c.name;
  // Without a warning the request is on its way (the sign-in and its timer).
  EXPECT_EQ(services->pendingCallbacks(), c.warns ? 0u : 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Progress, LoginButtonTest,
                         ::testing::Values(LoginCase{"nothing to lose", 0, 0, 0, false},
                                           LoginCase{"revives", 5, 0, 0, true},
                                           LoginCase{"normal best", 0, 12, 0, true},
                                           LoginCase{"rain best", 0, 0, 7, true}));

TEST_F(ServicesGame, LoginWhileSignedInDoesNothing) {
  fake.prefs.SetBool("policy", true);
  Boot();
  SignInNow();
  const size_t clicks = fake.audio->playLog().size();
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_EQ(services->pendingCallbacks(), 0u);
  EXPECT_EQ(fake.audio->playLog().size(), clicks);
}

class LoginFromSettingsTest : public ServicesGame, public ::testing::WithParamInterface<bool> {};

TEST_P(LoginFromSettingsTest, WipesTheDeviceAndRestartsEitherWay) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("revv", 5);
  services->settings().latency = 0.5;
  services->settings().signInFails = !GetParam();
  Boot();
  ASSERT_TRUE(Call("OpenSettings"));
  ASSERT_TRUE(Call("LoginToGPG"));
  ASSERT_TRUE(GameManagerScr::Showing(gm->warningGPGLogin));
  ASSERT_TRUE(Call("EnableGPG"));  // the warning's confirming button
  EXPECT_FALSE(GameManagerScr::Showing(gm->warningGPGLogin));
  EXPECT_FALSE(GameManagerScr::Showing(gm->settingsCanvas));
  EXPECT_TRUE(GameManagerScr::Showing(gm->noTouchPanel));
  EXPECT_TRUE(gm->loginFromBtn);
  EXPECT_FALSE(fake.device.reloadRequested());
  Settle();
  EXPECT_TRUE(fake.prefs.Keys().empty());
  EXPECT_TRUE(fake.device.reloadRequested());
}

INSTANTIATE_TEST_SUITE_P(Answer, LoginFromSettingsTest, ::testing::Bool());

TEST_F(ServicesGame, DecliningTheWarningKeepsEverything) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("revv", 5);
  Boot();
  ASSERT_TRUE(Call("LoginToGPG"));
  ASSERT_TRUE(Call("CloseWarningGPG"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->warningGPGLogin));
  Settle();
  EXPECT_EQ(fake.prefs.GetInt("revv"), 5);
  EXPECT_FALSE(services->signedIn());
}

// ---- the cloud save ----

TEST_F(ServicesGame, SaveWhileSignedOutShowsAndWritesNothing) {
  fake.prefs.SetBool("policy", true);
  Boot();
  ASSERT_TRUE(Call("SaveData"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  Settle();
  EXPECT_EQ(SavedRecord(), "<none>");
}

TEST_F(ServicesGame, SaveCommitsTheRecordAndTakesTheOverlayAway) {
  fake.prefs.SetBool("policy", true);
  services->settings().latency = 0.1;
  Boot();
  SignInNow();
  // Store and fields as a player with some progress has them.
  fake.prefs.SetInt("bscore", 152);
  fake.prefs.SetInt("bscore2", 83);
  fake.prefs.SetInt("revv", 12);
  fake.prefs.SetInt("start", 150);
  fake.prefs.SetInt("start2", 0);
  fake.prefs.SetInt("plays", 37);
  fake.prefs.SetInt("clvl", 4);
  gm->gotColorChanger = true;
  gm->gotHelpLine = true;
  gm->helpLineEnabled = true;
  ASSERT_TRUE(Call("SaveData"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->afkCanvas));
  Settle();
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_EQ(SavedRecord(), "152|83|12|150|0|37|7|0|0|9|0|4|1");
  double played = -1;
  std::string description;
  ASSERT_TRUE(services->SavedGameInfo("vaylo_data", played, description));
  EXPECT_EQ(description.rfind("Saved game at ", 0), 0u) << description;
  EXPECT_GT(played, 0);
}

TEST_F(ServicesGame, SaveWithNothingStoredWritesTheEmptyRecord) {
  fake.prefs.SetBool("policy", true);
  services->settings().latency = 0.05;
  Boot();
  SignInNow();
  fake.prefs.values.clear();
  gm->gotBlackBG = true;  // owned but off
  ASSERT_TRUE(Call("SaveData"));
  Settle();
  EXPECT_EQ(SavedRecord(), "0|0|0|0|0|0|0|0|0|0|8|0|1");
}

TEST_F(ServicesGame, OpenFailureWritesNothingAndHidesTheOverlay) {
  fake.prefs.SetBool("policy", true);
  services->settings().latency = 0.1;
  services->settings().openFails = true;
  Boot();
  SignInNow();
  ASSERT_TRUE(Call("SaveData"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->afkCanvas));
  Settle();
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_EQ(SavedRecord(), "<none>");
}

TEST_F(ServicesGame, AnswerAfterTheSceneIsGoneTouchesNothing) {
  fake.prefs.SetBool("policy", true);
  services->settings().latency = 0.5;
  Boot();
  SignInNow();
  ASSERT_TRUE(Call("SaveData"));
  ASSERT_TRUE(Call("LoadData"));
  world.reset();  // a scene reload while both answers are on their way
  services->Poll(1e6);
  services->Poll(2e6);
  EXPECT_EQ(services->pendingCallbacks(), 0u);
}

}  // namespace
}  // namespace gametest
