// The cloud flows against the local game services with their latency: the first start
// that reads the record, the saves that must never write stale progress over it, the
// login from the settings panel and from the game-services menu, log-out, the menu
// itself, the cloud save after a run with a pickup, and the tamper reaction's delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/persistence/services_game.h"

namespace gametest {
namespace {

// A good record kept by another device: best 900, 30 revives, 40 loads, campaign level 5.
const char kGoodRecord[] = "900|0|30|0|0|40|0|0|0|0|0|5|1";

// Test names from the cases' own names.
template <class Info>
std::string CaseName(const Info& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// ---- the first start after consent ----

struct FirstStartCase {
  const char* name;
  bool savedGame;
  bool openFails, readFails;
  int bscore, revv, plays;
  const char* cloudAfter;  // "<none>": no saved game
};

class FirstStartReadTest : public ServicesGame, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStartReadTest, AppliesAWinningRecordOrLoadsTheDefaults) {
  const FirstStartCase& c = GetParam();
  if (c.savedGame) PutCloudRecord(kGoodRecord);
  services->settings().latency = 0.3;
  services->settings().openFails = c.openFails;
  services->settings().readFails = c.readFails;
  Boot();
  ASSERT_TRUE(Call("ConfirmPolicy"));
  RunUntil(3);
  EXPECT_TRUE(gm->logged) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("bscore"), c.bscore) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("revv"), c.revv) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("plays"), c.plays) << c.name;
  EXPECT_EQ(gm->revives, c.revv) << c.name;
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas)) << c.name;
  // A read writes back only what the cloud lacks; a failed one writes nothing.
  EXPECT_EQ(SavedRecord(), c.cloudAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cloud, FirstStartReadTest,
                         ::testing::Values(FirstStartCase{"winning record", true, false, false, 900, 30, 41,
                                                          kGoodRecord},
                                           FirstStartCase{"no saved game", false, false, false, 0, 0, 2,
                                                          "0|0|0|0|0|2|0|0|0|0|0|1|1"},
                                           FirstStartCase{"open fails", true, true, false, 0, 0, 2, kGoodRecord},
                                           FirstStartCase{"read fails", true, false, true, 0, 0, 2, kGoodRecord}),
                         [](const auto& info) { return CaseName(info); });

// ---- no stale progress over a good record ----

TEST_F(ServicesGame, TheFirstSaveAfterSigningInCarriesTheMergedProgress) {
  PutCloudRecord(kGoodRecord);
  services->settings().latency = 0.3;
  Boot();
  ASSERT_TRUE(Call("ConfirmPolicy"));
  RunUntil(2);
  ASSERT_EQ(fake.prefs.GetInt("bscore"), 900);
  ASSERT_TRUE(Call("SaveGPGdata"));
  Settle();
  EXPECT_EQ(SavedRecord(), "900|0|30|0|0|41|0|0|0|0|0|5|1");
}

TEST_F(ServicesGame, ASaveAskedForWhileTheRecordIsReadWaitsForTheMerge) {
  PutCloudRecord(kGoodRecord);
  // Slower than the 2-second timer: the menu is free before the record has been read.
  services->settings().latency = 2.5;
  Boot();
  ASSERT_TRUE(Call("ConfirmPolicy"));
  RunUntil(3);  // signed in at 2.5 s; the saved game is being opened
  ASSERT_TRUE(gm->logged);
  ASSERT_TRUE(gm->cloudReadPending);
  ASSERT_TRUE(Call("SaveData"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->afkCanvas));
  RunUntil(9);  // read and merged at 7.5 s; the save opens only then
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 900);
  EXPECT_EQ(SavedRecord(), kGoodRecord);
  RunUntil(14);
  EXPECT_EQ(SavedRecord(), "900|0|30|0|0|41|0|0|0|0|0|5|1");
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
}

TEST_F(ServicesGame, LoginFromTheSettingsPanelRestoresTheCloudRecord) {
  PutCloudRecord(kGoodRecord);
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("revv", 5);
  fake.prefs.SetInt("bscore", 12);
  fake.prefs.SetInt("plays", 3);
  services->settings().latency = 0.3;
  Boot();
  ASSERT_TRUE(Call("OpenSettings"));
  ASSERT_TRUE(Call("LoginToGPG"));
  ASSERT_TRUE(GameManagerScr::Showing(gm->warningGPGLogin));
  ASSERT_TRUE(Call("EnableGPG"));
  Settle();
  ASSERT_EQ(reloads, 1);
  ASSERT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  ASSERT_TRUE(Call("ConfirmPolicy"));
  RunFor(3);
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 900);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 30);
  EXPECT_EQ(fake.prefs.GetInt("clvl"), 5);
  EXPECT_EQ(fake.prefs.GetInt("plays"), 41);
  EXPECT_EQ(gm->revives, 30);
  EXPECT_EQ(SavedRecord(), kGoodRecord);
}

// A login from the game-services menu reads and merges the record: bests and level never
// fall, revives follow the side with more loads, and the merge is written back.
struct MenuLoginCase {
  const char* name;
  int devicePlays;
  int revv;
  const char* cloudAfter;
};

class MenuLoginTest : public ServicesGame, public ::testing::WithParamInterface<MenuLoginCase> {};

TEST_P(MenuLoginTest, TheMergeKeepsTheBestOfBoth) {
  const MenuLoginCase& c = GetParam();
  PutCloudRecord(kGoodRecord);
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("plays", c.devicePlays);
  fake.prefs.SetInt("bscore2", 77);
  fake.prefs.SetInt("revv", 4);
  services->settings().latency = 0.3;
  Boot();
  ASSERT_TRUE(Call("OpenGPGmenu"));
  ASSERT_TRUE(Call("LoginToGPG"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->warningGPGLogin)) << c.name;
  Settle();
  EXPECT_TRUE(gm->logged) << c.name;
  EXPECT_EQ(reloads, 0) << c.name;
  // The menu, still open, now offers the save instead of the login.
  EXPECT_TRUE(GameManagerScr::Showing(gm->gpgMenuPanel->child(2))) << c.name;
  EXPECT_FALSE(GameManagerScr::Showing(gm->gpgMenuPanel->child(1))) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 900) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("bscore2"), 77) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("clvl"), 5) << c.name;
  EXPECT_EQ(fake.prefs.GetInt("revv"), c.revv) << c.name;
  EXPECT_EQ(SavedRecord(), c.cloudAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Loads, MenuLoginTest,
                         ::testing::Values(
                             MenuLoginCase{"cloud has more loads", 3, 30, "900|77|30|0|0|41|0|0|0|0|0|5|1"},
                             MenuLoginCase{"device has more loads", 60, 4, "900|77|4|0|0|62|0|0|0|0|0|5|1"}),
                         [](const auto& info) { return CaseName(info); });

// ---- the game-services menu and log-out ----

TEST_F(ServicesGame, TheMenuOffersWhatTheSignInStateAllows) {
  fake.prefs.SetBool("policy", true);
  services->settings().latency = 0.1;
  Boot();
  ASSERT_TRUE(Call("OpenGPGmenu"));
  ASSERT_TRUE(GameManagerScr::Showing(gm->gpgMenuPanel));
  auto shown = [&](size_t i) { return GameManagerScr::Showing(gm->gpgMenuPanel->child(i)); };
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(1));
  EXPECT_FALSE(shown(2));
  ASSERT_TRUE(Call("CloseGPGmenu"));
  EXPECT_FALSE(GameManagerScr::Showing(gm->gpgMenuPanel));

  SignInNow();
  ASSERT_TRUE(Call("OpenGPGmenu"));
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1));
  EXPECT_TRUE(shown(2));
  fake.prefs.SetInt("bscore", 44);
  ASSERT_TRUE(Call("SaveGPGdata"));
  EXPECT_EQ(fake.analytics.events.back(), "Event save_data");
  Settle();
  EXPECT_EQ(SavedRecord().rfind("44|", 0), 0u) << SavedRecord();
}

TEST_F(ServicesGame, LogOutErasesTheDeviceAndStartsOverKeepingTheCloud) {
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("gpg", true);
  fake.prefs.SetInt("revv", 9);
  PutCloudRecord(kGoodRecord);
  services->settings().latency = 0.1;
  Boot();
  RunUntil(1);
  ASSERT_TRUE(gm->logged);
  ASSERT_TRUE(Call("OpenGPGmenu"));
  ASSERT_TRUE(Call("OpenDisableGPGmenu"));
  EXPECT_TRUE(GameManagerScr::Showing(gm->gpgWarningPanel2));
  ASSERT_TRUE(Call("DisableGPG"));
  EXPECT_FALSE(services->signedIn());
  Step();
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(GameManagerScr::Showing(gm->confirmPolicyCanvas));
  for (const char* key : {"revv", "policy", "gpg", "plays"}) EXPECT_FALSE(fake.prefs.HasKey(key)) << key;
  EXPECT_FALSE(gm->logged);
  EXPECT_EQ(SavedRecord(), kGoodRecord);
}

// ---- a run with a pickup and no new best ----

class RunEndSaveTest : public ServicesGame, public ::testing::WithParamInterface<bool> {};

TEST_P(RunEndSaveTest, SavesWhenThePickupWasTaken) {
  const bool pickup = GetParam();
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetBool("tutorial", true);
  fake.prefs.SetString("blocks", "-2|0|-3|0|-1|2|-3|2");
  fake.prefs.SetInt("bscore", 500);
  services->settings().latency = 0.1;
  Boot();
  SignInNow();
  ASSERT_FALSE(gm->isTutorial);
  ASSERT_TRUE(Call("PlayNormalGame"));
  ASSERT_TRUE(Call("PlayNormalGame"));
  ASSERT_TRUE(gm->started);
  if (pickup) {
    gm->canTakeRev = true;
    gm->TakeRevive();
  }
  gm->camTransform->setPosition({0, 120, gm->camTransform->position().z});
  gm->GameOver(true);
  EXPECT_FALSE(gm->tookRevives);
  Settle();
  EXPECT_EQ(SavedRecord(), pickup ? "500|0|2|0|0|2|0|0|0|0|0|1|1" : "<none>");
}

INSTANTIATE_TEST_SUITE_P(Pickup, RunEndSaveTest, ::testing::Bool());

// ---- the tamper reaction ----

struct TamperCase {
  const char* name;
  double latency;
  bool deleted;    // the service answered in time and the saved game is gone
  double quitBy;   // real time by which the game has quit
};

class TamperReactionTest : public ServicesGame, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperReactionTest, DeletesTheCloudCopyAndSignsOutBeforeQuitting) {
  const TamperCase& c = GetParam();
  fake.prefs.SetBool("policy", true);
  fake.prefs.SetInt("revv", 40);
  PutCloudRecord(kGoodRecord);
  Boot();
  SignInNow();
  services->settings().latency = c.latency;
  const double start = scene().time().realtime;
  gm->OnCheatingDetected();
  gm->OnCheatingDetected();  // a second report while the first is handled changes nothing
  EXPECT_FALSE(fake.device.quitRequested()) << c.name;
  EXPECT_TRUE(GameManagerScr::Showing(gm->noTouchPanel)) << c.name;
  EXPECT_FALSE(fake.prefs.HasKey("revv")) << c.name;
  // Frames as the app runs them until the game asks to quit.
  while (!fake.device.quitRequested() && scene().time().realtime < start + 5) {
    services->Poll(scene().time().realtime);
    Frame();
  }
  ASSERT_TRUE(fake.device.quitRequested()) << c.name;
  EXPECT_LE(scene().time().realtime - start, c.quitBy + 0.05) << c.name;
  EXPECT_GE(scene().time().realtime - start, std::min(c.latency, 2.0) - 0.05) << c.name;
  EXPECT_EQ(SavedRecord(), c.deleted ? "<none>" : kGoodRecord) << c.name;
  EXPECT_FALSE(services->signedIn()) << c.name;
  EXPECT_TRUE(fake.device.reloadRequested()) << c.name;
  EXPECT_EQ(fake.analytics.events.back(), "Event cheat_detected") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Latency, TamperReactionTest,
                         ::testing::Values(TamperCase{"answer in 0.5 s", 0.5, true, 0.5},
                                           TamperCase{"no answer within 2 s", 5.0, false, 2.0}),
                         [](const auto& info) { return CaseName(info); });

}  // namespace
}  // namespace gametest
