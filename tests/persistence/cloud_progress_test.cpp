// Progress that the cloud save must never take back, each path found with two or three
// installations on one game-services folder: an ordinary start-up's save, a failed first
// read, the game-services menu's login, a best made while the first read is pending, a
// quit right after the shared waiting overlay hides, a log-out before a late sign-in
// answer, and tampering found at start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "persistence/cloud_merge.h"
#include "platform/local/local_files.h"
#include "platform/tamper.h"
#include "platform/ui/widgets.h"
#include "tests/persistence/installation.h"
#include "tests/persistence/record_checks.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

// Another installation's progress: best 900, 30 revives, 40 loads, campaign level 5.
const char kGoodRecord[] = "900|0|30|0|0|40|0|0|0|0|0|5|1";

class CloudProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A world an earlier test in this process destroyed leaves its silent tamper reaction
    // behind; a report made before the game starts must wait for the game's own.
    eng::ResetTamperState();
    char tmpl[] = "/tmp/vaylo-progress-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directories(dir / "account" / "saves");
  }
  void TearDown() override {
    installations.clear();
    eng::ResetTamperState();
    fs::remove_all(dir);
  }
  Installation& Add() {
    installations.push_back(std::make_unique<Installation>(dir / "account"));
    return *installations.back();
  }
  fs::path SavePath() const { return dir / "account" / "saves" / "vaylo_data"; }
  std::string Cloud() const { return eng::ReadFileText(SavePath()).value_or("<none>"); }
  cloud::Record CloudRecord() const { return cloud::ParseRecord(Cloud()); }
  void PutCloud(const std::string& record) { ASSERT_TRUE(eng::ReplaceFile(SavePath(), record)); }
  // A returning player who signed in last time.
  static void Returning(Installation& i) {
    i.prefs.SetBool("policy", true);
    i.prefs.SetBool("gpg", true);
  }
  // An earlier session on the account ended signed in, as the service remembers it.
  void RememberSignIn() {
    eng::LocalGameServices earlier(eng::ServicesFolder{dir / "account"}, eng::LocalServicesSettings{0});
    earlier.SignIn([](bool) {});
    earlier.Poll(1);
    ASSERT_TRUE(earlier.remembersSignIn());
  }
  // A first start: the consent is accepted and the sign-in, read and merge run.
  static void FirstStart(Installation& i, double seconds = 3) {
    i.Start();
    ASSERT_TRUE(i.Showing(i.gm->confirmPolicyCanvas));
    ASSERT_TRUE(i.Call("ConfirmPolicy"));
    i.RunFor(seconds);
  }

  fs::path dir;
  std::vector<std::unique_ptr<Installation>> installations;
};

TEST_F(CloudProgressTest, AnOrdinaryStartUpMergesBeforeItsFirstSave) {
  PutCloud("900|0|18|0|0|10|0|0|0|0|0|1|1");
  Installation& b = Add();
  Returning(b);
  b.prefs.SetInt("bscore", 250);
  b.prefs.SetInt("revv", 4);
  b.prefs.SetInt("plays", 3);
  b.Start();
  b.RunFor(3);
  ASSERT_TRUE(b.gm->logged);
  ASSERT_TRUE(b.Call("SaveGPGdata"));
  b.RunFor(2);
  EXPECT_EQ(b.prefs.GetInt("bscore"), 900);
  EXPECT_EQ(CloudRecord().field[1], 900);
  // The record had more loads: its revives are the newer ones.
  EXPECT_EQ(b.prefs.GetInt("revv"), 18);
  Installation& c = Add();
  FirstStart(c);
  EXPECT_EQ(c.prefs.GetInt("bscore"), 900);
}

TEST_F(CloudProgressTest, AFailedFirstReadWritesNothingUntilAReadSucceeds) {
  PutCloud(kGoodRecord);
  Installation& a = Add();
  a.services->settings().readFails = true;
  FirstStart(a);
  ASSERT_TRUE(a.gm->logged);
  a.gm->normalGameMode = true;
  a.gm->campaignMode = false;
  a.gm->SaveNewHighscore(30, false);
  a.RunFor(2);
  EXPECT_EQ(Cloud(), kGoodRecord);
  EXPECT_FALSE(a.Showing(a.gm->afkCanvas));
  // Retried at a later save, once the back-off has passed: still failing, still nothing.
  a.RunFor(10);
  ASSERT_TRUE(a.Call("SaveGPGdata"));
  a.RunFor(2);
  EXPECT_EQ(Cloud(), kGoodRecord);
  EXPECT_TRUE(a.prefs.GetBool(GameManagerScr::CLOUD_PENDING_KEY));
  // The service recovers: the next save reads, merges and writes the merged progress.
  a.services->settings().readFails = false;
  a.RunFor(60);
  ASSERT_TRUE(a.Call("SaveGPGdata"));
  a.RunFor(2);
  const cloud::Record r = CloudRecord();
  EXPECT_EQ(r.field[1], 900);
  EXPECT_EQ(r.field[12], 5);
  EXPECT_EQ(a.prefs.GetInt("bscore"), 900);
  EXPECT_EQ(a.prefs.GetInt("clvl"), 5);
  EXPECT_FALSE(a.prefs.HasKey(GameManagerScr::CLOUD_PENDING_KEY));
}

TEST_F(CloudProgressTest, TheMenuLoginMergesAndWarnsOfNothing) {
  PutCloud(kGoodRecord);
  Installation& a = Add();
  a.prefs.SetBool("policy", true);
  a.prefs.SetInt("plays", 80);
  a.prefs.SetInt("bscore", 20);
  a.prefs.SetInt("revv", 4);
  a.Start();
  ASSERT_TRUE(a.Call("OpenGPGmenu"));
  ASSERT_TRUE(a.Call("LoginToGPG"));
  EXPECT_FALSE(a.Showing(a.gm->warningGPGLogin));
  a.RunFor(2);
  ASSERT_TRUE(a.gm->logged);
  EXPECT_EQ(a.reloads, 0);
  EXPECT_EQ(a.prefs.GetInt("bscore"), 900);
  EXPECT_EQ(a.prefs.GetInt("clvl"), 5);
  EXPECT_EQ(a.prefs.GetInt("revv"), 4);  // the device has the more loads
  ASSERT_TRUE(a.Call("SaveGPGdata"));
  a.RunFor(2);
  const cloud::Record r = CloudRecord();
  EXPECT_EQ(r.field[1], 900);
  EXPECT_EQ(r.field[12], 5);
  EXPECT_GE(r.field[6].value_or(0), 80);
}

TEST_F(CloudProgressTest, ABestMadeWhileTheFirstReadIsPendingSurvivesTheMerge) {
  PutCloud("100|0|5|0|0|20|0|0|0|0|0|1|1");
  Installation& a = Add();
  a.services->settings().latency = 3;
  a.Start();
  ASSERT_TRUE(a.Call("ConfirmPolicy"));
  a.RunFor(4);  // signed in at 3 s; the saved game is being opened
  ASSERT_TRUE(a.gm->logged);
  ASSERT_TRUE(a.gm->cloudReadPending);
  a.gm->normalGameMode = true;
  a.gm->campaignMode = false;
  a.gm->SaveNewHighscore(300, false);
  a.RunFor(15);
  EXPECT_EQ(a.prefs.GetInt("bscore"), 300);
  EXPECT_EQ(CloudRecord().field[1], 300);
  EXPECT_FALSE(a.Showing(a.gm->afkCanvas));
}

// A new best holds the overlay for the leaderboard's check and for the cloud save; the
// check (no place on the board) ends after a quarter of a second, the save a second later.
TEST_F(CloudProgressTest, TheOverlayStaysUntilTheSaveIsDoneAndQuitWaitsForIt) {
  Installation& a = Add();
  LaggyHttp board(8, "999999");
  a.http = &board;
  Returning(a);
  a.prefs.SetInt("plays", 3);
  a.Start();
  a.RunFor(1);
  ASSERT_TRUE(a.gm->logged);
  a.services->settings().latency = 1;
  a.gm->normalGameMode = true;
  a.gm->campaignMode = false;
  a.gm->SaveNewHighscore(480, false);
  a.RunFor(0.5);
  EXPECT_TRUE(a.Showing(a.gm->afkCanvas)) << "the check's end hid the overlay of the save in flight";
  while (a.running() && a.Showing(a.gm->afkCanvas)) a.Frame();
  a.Quit();
  EXPECT_EQ(CloudRecord().field[1], 480);
}

TEST_F(CloudProgressTest, QuitWaitsAtMostThreeSecondsAndTheNextRunUploads) {
  Installation& a = Add();
  Returning(a);
  a.Start();
  a.RunFor(1);
  ASSERT_TRUE(a.gm->logged);
  a.services->settings().latency = 30;
  a.gm->normalGameMode = true;
  a.gm->campaignMode = false;
  a.gm->SaveNewHighscore(650, false);
  a.RunFor(0.2);
  const double asked = a.clock;
  a.gm->QuitGame();
  while (a.running() && a.clock < asked + 10) a.Frame();
  EXPECT_FALSE(a.running());
  EXPECT_NEAR(a.clock - asked, 3, 0.2);
  EXPECT_TRUE(a.prefs.GetBool(GameManagerScr::CLOUD_PENDING_KEY));
  EXPECT_NE(CloudRecord().field[1], 650);
  // The next run, with a quick service, merges and uploads it.
  a.services->settings().latency = 0.2;
  a.Start();
  a.RunFor(2);
  ASSERT_TRUE(a.gm->logged);
  EXPECT_EQ(CloudRecord().field[1], 650);
  EXPECT_FALSE(a.prefs.HasKey(GameManagerScr::CLOUD_PENDING_KEY));
}

// A service that stops answering: the save gives up after 10 s of real time, the overlay
// goes, the back key works again, nothing is written and the progress stays marked.
TEST_F(CloudProgressTest, ASaveWaitingForAServiceThatNeverAnswersGivesUp) {
  PutCloud(kGoodRecord);
  Installation& a = Add();
  Returning(a);
  a.Start();
  a.RunFor(2);
  ASSERT_TRUE(a.gm->logged);
  a.services->settings().latency = 1e6;
  ASSERT_TRUE(a.Call("SaveGPGdata"));
  a.RunFor(9);
  EXPECT_TRUE(a.Showing(a.gm->afkCanvas));
  a.RunFor(2);
  ASSERT_FALSE(a.Showing(a.gm->afkCanvas));
  EXPECT_FALSE(a.gm->cloudSyncRunning);
  a.world->scene->input().pressBack();
  a.RunFor(0.5);
  EXPECT_TRUE(a.Showing(a.gm->quitGameCanvas)) << "the back key opens the quit dialog again";
  EXPECT_EQ(Cloud(), kGoodRecord);
  EXPECT_TRUE(a.prefs.GetBool(GameManagerScr::CLOUD_PENDING_KEY));
}

TEST_F(CloudProgressTest, ASignInAnswerAfterALogOutLeavesTheServiceSignedOut) {
  Installation& a = Add();
  Returning(a);
  a.services->settings().latency = 3;
  a.Start();
  a.RunFor(1);
  ASSERT_TRUE(a.Call("DisableGPG"));
  a.RunFor(3);
  EXPECT_FALSE(a.services->signedIn());
  EXPECT_FALSE(a.gm->logged);
  EXPECT_TRUE(a.Showing(a.gm->confirmPolicyCanvas));
}

TEST_F(CloudProgressTest, TamperingFoundAtStartUpErasesTheCloudCopyToo) {
  PutCloud(kGoodRecord);
  RememberSignIn();
  Installation& a = Add();
  Returning(a);
  a.prefs.SetInt("bscore", 900);
  // The store found edited as it was opened, before the game was there to react.
  eng::ReportTampering("test: edited store");
  a.Start();
  for (int i = 0; i < 150 && a.running(); ++i) a.Frame();
  EXPECT_FALSE(a.running());
  EXPECT_TRUE(a.device->quitRequested());
  EXPECT_EQ(Cloud(), "<none>");
  EXPECT_EQ(eng::ReadFileText(dir / "account" / "saves" / "vaylo_data.deleted"), kGoodRecord) << "kept aside";
  EXPECT_FALSE(a.services->signedIn());
  EXPECT_FALSE(a.prefs.HasKey("bscore"));
  eng::ResetTamperState();
  // The next first start finds nothing to restore.
  Installation& b = Add();
  FirstStart(b);
  ASSERT_TRUE(b.gm->logged);
  EXPECT_EQ(b.prefs.GetInt("bscore"), 0);
}

// The game-services menu tells what its buttons did: a save that reached the cloud, one
// that could not (kept on the device for later), and a sign-in that failed.
TEST_F(CloudProgressTest, TheMenuSaysWhatSaveAndSignInDid) {
  auto notice = [](Installation& i) {
    const eng::Label* t = i.gm->noticeText;
    return t && GameManagerScr::Showing(&t->node()) ? t->text : std::string("<no notice>");
  };
  PutCloud(kGoodRecord);
  Installation& a = Add();
  FirstStart(a);
  ASSERT_TRUE(a.gm->logged);
  ASSERT_TRUE(a.Call("OpenGPGmenu"));
  ASSERT_TRUE(a.Call("SaveGPGdata"));
  a.RunFor(1);
  EXPECT_EQ(notice(a), "Progress saved to the cloud.");

  a.gm->HideNotice();
  a.services->settings().commitFails = true;
  a.prefs.SetInt("bscore", 950);  // something the cloud lacks, so the save commits
  ASSERT_TRUE(a.Call("SaveGPGdata"));
  a.RunFor(1);
  EXPECT_EQ(notice(a), "The cloud could not be reached. Your progress stays on this device and is sent later.");
  EXPECT_TRUE(a.prefs.GetBool(GameManagerScr::CLOUD_PENDING_KEY));

  a.gm->HideNotice();
  ASSERT_TRUE(a.Call("DisableGPG"));
  a.RunFor(1);
  a.services->settings().signInFails = true;
  ASSERT_TRUE(a.Call("OpenGPGmenu"));
  ASSERT_TRUE(a.Call("LoginToGPG"));
  a.RunFor(1);
  EXPECT_FALSE(a.gm->logged);
  EXPECT_EQ(notice(a), "Sign-in failed. Please try again later.");
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// Hostile records in the cloud meet a device with progress at an ordinary start-up: the
// game neither crashes nor loses the device's progress, and what it writes back is never
// worse than the record in a best, the load count, the level or an owned option.
struct HostileCase {
  const char* name;
  std::string record;
};

class HostileRecordTest : public CloudProgressTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileRecordTest, NeitherLosesProgressNorWritesBackWorse) {
  const HostileCase& c = GetParam();
  PutCloud(c.record);
  Installation& a = Add();
  Returning(a);
  a.prefs.SetInt("bscore", 500);
  a.prefs.SetInt("revv", 12);
  a.prefs.SetInt("clvl", 3);
  a.prefs.SetInt("plays", 7);
  a.prefs.SetInt("hln", 8);
  a.Start();
  a.RunFor(2);
  ASSERT_TRUE(a.gm->logged) << c.name;
  a.gm->normalGameMode = true;
  a.gm->campaignMode = false;
  a.gm->SaveNewHighscore(600, false);
  a.RunFor(2);
  EXPECT_GE(a.prefs.GetInt("bscore"), 600) << c.name;
  EXPECT_GE(a.prefs.GetInt("revv"), 0) << c.name;
  EXPECT_GE(a.prefs.GetInt("clvl"), 3) << c.name;
  EXPECT_TRUE(a.gm->gotHelpLine) << c.name;
  const cloud::Record was = cloud::ParseRecord(c.record);
  const cloud::Record now = CloudRecord();
  EXPECT_EQ(now.count, 13u) << c.name << ": " << Cloud();
  EXPECT_EQ(now.field[1], a.prefs.GetInt("bscore")) << c.name;
  EXPECT_EQ(WorseThan(now, was), "") << c.name;
  EXPECT_TRUE(cloud::Owns(now.field[10].value_or(0))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Records, HostileRecordTest,
    ::testing::Values(HostileCase{"empty", ""}, HostileCase{"short", "9999|1|2"},
                      HostileCase{"huge", std::string(4 << 20, '7') + "|1|1|1|1|1|7|7|0|9|9|1|1"},
                      HostileCase{"non_numeric", "best|x|y|z|w|many|7|0|0|9|0|top|1"},
                      HostileCase{"negative", "-900|-1|-30|-5|-5|99|-7|0|0|-9|0|-4|1"},
                      HostileCase{"out_of_range",
                                  "99999999999|2147483647|2147483647|1|1|2147483647|7|7|0|9|9|2147483647|1"},
                      HostileCase{"newer_and_poorer", "0|0|0|0|0|5000|0|0|0|0|0|0|1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gametest
