// The sign-in flow and the cloud save against the local game services with their
// latency and failures: the 2-second timer, the answers, the login button, the wipe on
// a login from the settings panel, and the read and write of the saved game.
#include <gtest/gtest.h>

#include <string>

#include "tests/persistence/services_game.h"

namespace gametest {
namespace {

// ---- the start-up sign-in ----

struct SignInCase {
  const char* name;
  eng::Reachability reachability;
  bool fails;
  double latency;
  int playsAt1s, playsAt2_5s, playsLater;  // later: once every answer and read is in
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
  RunUntil(10);
  EXPECT_EQ(fake.prefs.GetInt("plays"), c.playsLater) << c.name;
  EXPECT_EQ(gm->plays, c.playsLater) << c.name;
  EXPECT_EQ(fake.prefs.HasKey("gpg"), c.gpgAfter) << c.name;
  EXPECT_EQ(gm->logged, c.loggedAfter) << c.name;
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StartupSignInTest,
    ::testing::Values(
        // The timer loads at 2 s, the late answer's read and merge load again: two more plays.
        SignInCase{"answer after 3 s", eng::Reachability::Local, false, 3.0, 5, 6, 7, true, true},
        // A quick success: the timer finds the player signed in and does nothing.
        SignInCase{"quick success", eng::Reachability::Local, false, 0.2, 6, 6, 6, true, true},
        // A late failure: the timer loads at 2 s, the failure forgets the sign-in and loads again.
        SignInCase{"failure after 3 s", eng::Reachability::Local, true, 3.0, 5, 6, 7, false, false},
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

// What the store (or the running game) holds, and whether a login asks first.
struct LoginCase {
  const char* name;
  const char* key;  // a stored integer, or "" for none
  int value;
  bool warns;
};

class LoginButtonTest : public ServicesGame, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginButtonTest, WarnsFromTheSettingsPanelWheneverTheStoreHoldsProgress) {
  const LoginCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  Boot();
  if (*c.key) fake.prefs.SetInt(c.key, c.value);
  ASSERT_TRUE(Call("OpenSettings"));
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_EQ(GameManagerScr::Showing(gm->warningGPGLogin), c.warns) << c.name;
  // Without a warning the request is on its way (the sign-in and its timer).
  EXPECT_EQ(services->pendingCallbacks(), c.warns ? 0u : 1u) << c.name;
}

// The game-services menu's login merges and loses nothing, so it warns of nothing.
TEST_P(LoginButtonTest, NeverWarnsFromTheGameServicesMenu) {
  const LoginCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  Boot();
  if (*c.key) fake.prefs.SetInt(c.key, c.value);
  ASSERT_TRUE(Call("OpenGPGmenu"));
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->warningGPGLogin)) << c.name;
  EXPECT_EQ(services->pendingCallbacks(), 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Progress, LoginButtonTest,
    ::testing::Values(LoginCase{"nothing to lose", "", 0, false},
                      LoginCase{"revives", "revv", 5, true},
                      // Bests of the mode that is not selected are not in the running figures.
                      LoginCase{"normal best", "bscore", 12, true}, LoginCase{"rain best", "bscore2", 7, true},
                      LoginCase{"campaign level 2", "clvl", 2, true}, LoginCase{"campaign level 1", "clvl", 1, false},
                      LoginCase{"checkpoint", "start2", 50, true},
                      LoginCase{"custom background off", "gcbg", 5, true},
                      LoginCase{"custom background bad code", "gcbg", 6, false},
                      LoginCase{"guidance line hidden", "hln", 8, true},
                      LoginCase{"guidance line not owned", "hln", 0, false},
                      LoginCase{"black background on", "gbbg", 9, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(ServicesGame, LoginWarnsForTheColourOptionAndForRunningFigures) {
  fake.prefs.SetBool("policy", true);
  Boot();
  fake.prefs.SetBool("cancc", true);
  ASSERT_TRUE(Call("OpenSettings"));
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->warningGPGLogin));
  ASSERT_TRUE(Call("CloseWarningGPG"));
  fake.prefs.DeleteKey("cancc");
  gm->bestScore2 = 3;  // the running figure alone still counts
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->warningGPGLogin));
}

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
  // The store was emptied and the scene built again: a first start, asking for consent.
  EXPECT_EQ(reloads, 1);
  for (const char* key : {"revv", "policy", "gpg", "plays"}) EXPECT_FALSE(fake.prefs.HasKey(key)) << key;
  EXPECT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  EXPECT_EQ(gm->revives, 0);
}

INSTANTIATE_TEST_SUITE_P(Answer, LoginFromSettingsTest, ::testing::Bool());

TEST_F(ServicesGame, DecliningTheWarningKeepsEverything) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("revv", 5);
  Boot();
  ASSERT_TRUE(Call("OpenSettings"));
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

TEST_F(ServicesGame, ASignInAnswerAfterTheSceneIsGoneTouchesNothing) {
  fake.prefs.SetBool("policy", true);
  services->settings().latency = 0.5;
  Boot();
  ASSERT_TRUE(Call("LoginToGPG"));
  ASSERT_EQ(services->pendingCallbacks(), 1u);
  world.reset();
  services->Poll(1e6);
  // No manager was there to take the answer: the account is signed out again.
  EXPECT_FALSE(services->signedIn());
  EXPECT_FALSE(services->remembersSignIn());
  EXPECT_FALSE(fake.prefs.HasKey("gpg"));
}

}  // namespace
}  // namespace gametest
