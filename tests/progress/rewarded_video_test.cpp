// The rewarded video on the real game: the reward for a video watched to the end, the
// 60-second rest of the video button in game time, and the local ad service playing its
// video panel (watched, skipped, failed) as a player sees it.
#include <gtest/gtest.h>

#include <string>

#include "platform/local/local_ads.h"
#include "tests/run/run_game.h"

namespace gametest {
namespace {

using Result = eng::AdListener::Result;

// The recording ad service, with a readiness the test decides.
struct ReadyAds : RecordingAds {
  bool ready = false;
  bool IsReady(const std::string&) const override { return ready; }
};

class RewardedVideo : public RunGame {
 protected:
  void PrepareStore() override {
    RunGame::PrepareStore();
    fake.platform.ads = &ads;
  }
  bool Interactable() { return gm->adButton->getComponent<eng::Button>()->interactable; }
  int Shows() {
    int n = 0;
    for (const std::string& c : ads.calls) n += c == "Show rewardedVideo";
    return n;
  }
  // Scaled game time, in steps the frame cap lets through whole.
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 4 + 0.5f); ++i) Frame(0.25f);
  }
  ReadyAds ads;
};

TEST_F(RewardedVideo, TheButtonWaitsForAReadyVideoOfItsPlacementAndAsksTheServiceToShowIt) {
  EXPECT_FALSE(Interactable());  // as the content sets it
  gm->OnAdReady("someOtherPlacement");
  EXPECT_FALSE(Interactable());
  gm->OnAdReady("rewardedVideo");
  EXPECT_TRUE(Interactable());
  ASSERT_TRUE(Call("ShowRewardAd"));
  EXPECT_EQ(Shows(), 1);
}

TEST_F(RewardedVideo, AVideoWatchedToTheEndGivesTwoAndRestsTheButtonForSixtySeconds) {
  gm->OnAdReady("rewardedVideo");
  gm->OnAdFinished("rewardedVideo", Result::Finished);
  EXPECT_EQ(gm->revives, 2);
  EXPECT_EQ(fake.prefs.GetInt("revv"), 2);
  EXPECT_TRUE(GameManagerScr::Showing(gm->getRevivesCanvas));
  EXPECT_EQ(Text(gm->getRevivesText), "You received 2");
  EXPECT_EQ(Text(gm->revivesText), "2");
  EXPECT_FALSE(Interactable());
  EXPECT_FALSE(gm->canShowAd);

  // Resting: a ready video does not wake the button, and a press asks for nothing.
  gm->OnAdReady("rewardedVideo");
  EXPECT_FALSE(Interactable());
  ASSERT_TRUE(Call("ShowRewardAd"));
  EXPECT_EQ(Shows(), 0);
  Seconds(59.5f);
  EXPECT_FALSE(gm->canShowAd);

  // After the rest, with no video ready the button waits for the next ready callback.
  Seconds(1);
  EXPECT_TRUE(gm->canShowAd);
  EXPECT_FALSE(Interactable());
  gm->OnAdReady("rewardedVideo");
  EXPECT_TRUE(Interactable());
}

TEST_F(RewardedVideo, TheRestingButtonCountsDownToTheNextVideo) {
  const eng::Label* caption = gm->adButton->child(0)->getComponent<eng::Label>();
  const std::string ready = caption->text;
  gm->OnAdFinished("rewardedVideo", Result::Finished);
  EXPECT_EQ(caption->text, "Next video in 60 s");
  Seconds(30.2f);
  EXPECT_EQ(caption->text, "Next video in 30 s");
  Seconds(30);
  EXPECT_EQ(caption->text, ready);
}

TEST_F(RewardedVideo, AfterTheRestTheButtonWakesAtOnceWhenAVideoIsReady) {
  ads.ready = true;
  gm->OnAdFinished("rewardedVideo", Result::Finished);
  Seconds(60.5f);
  EXPECT_TRUE(gm->canShowAd);
  EXPECT_TRUE(Interactable());
}

TEST_F(RewardedVideo, TheRestDoesNotRunOnWhileTheGameIsStopped) {
  gm->OnAdFinished("rewardedVideo", Result::Finished);
  scene().time().timeScale = 0;
  Seconds(120);
  EXPECT_FALSE(gm->canShowAd);
  scene().time().timeScale = 1;
  Seconds(60.5f);
  EXPECT_TRUE(gm->canShowAd);
}

class UnfinishedVideo : public RewardedVideo, public ::testing::WithParamInterface<Result> {};

TEST_P(UnfinishedVideo, GivesNothingAndLeavesTheButtonAsItWas) {
  gm->revives = 3;
  gm->OnAdReady("rewardedVideo");
  const auto before = fake.prefs.values;
  gm->OnAdFinished("rewardedVideo", GetParam());
  EXPECT_EQ(gm->revives, 3);
  EXPECT_EQ(fake.prefs.values, before);
  EXPECT_TRUE(Interactable());
  EXPECT_TRUE(gm->canShowAd);
  EXPECT_FALSE(GameManagerScr::Showing(gm->getRevivesCanvas));
}

INSTANTIATE_TEST_SUITE_P(Results, UnfinishedVideo, ::testing::Values(Result::Skipped, Result::Failed),
                         [](const auto& info) { return info.param == Result::Skipped ? "Skipped" : "Failed"; });

// ---- the local ad service playing its panel in the real scene ----

struct PlayCase {
  const char* name;
  bool fails;
  bool skip;
  int revives;  // after the video
};

class LocalVideo : public RunGame, public ::testing::WithParamInterface<PlayCase> {
 protected:
  void PrepareStore() override {
    RunGame::PrepareStore();
    fake.platform.ads = &ads;
  }
  void SetUp() override {
    RunGame::SetUp();
    ads.AttachPanel(scene());
    panel = scene().Find("AdVideoCanvas");
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override { ads.DetachPanel(); }
  // One frame as the app runs it: the service first, then the scene.
  void Step(float dt = kDt) {
    ads.Poll(scene().time().realtime);
    Frame(dt);
  }
  void StepFor(double seconds) {
    const double end = scene().time().realtime + seconds;
    while (scene().time().realtime < end) Step();
  }
  std::string Countdown() { return Text(panel->child(panel->childCount() - 3)->child(0)->getComponent<eng::Label>()); }
  eng::LocalAdService ads;
  eng::Node* panel = nullptr;
};

TEST_P(LocalVideo, PlaysThePanelAndReportsWhatThePlayerDid) {
  const PlayCase& c = GetParam();
  ads.settings().fails = c.fails;
  eng::Node* skip = scene().Find("skipButton");
  ASSERT_NE(skip, nullptr);
  ASSERT_TRUE(Call("OpenShop"));
  StepFor(1);  // the service loads a video and reports it ready
  ASSERT_EQ(world->ui->Press(*gm->adButton), "");
  Step();
  if (c.fails) {
    EXPECT_FALSE(panel->activeSelf());
  } else {
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(skip->activeSelf());
    EXPECT_EQ(Countdown(), "5");
    // Before the skip control shows, the player cannot leave the video.
    EXPECT_NE(world->ui->Press(*skip), "");
    StepFor(2.1);
    EXPECT_TRUE(skip->activeSelf());
    EXPECT_EQ(Countdown(), "3");
    if (c.skip) {
      ASSERT_EQ(world->ui->Press(*skip), "");
    }
    StepFor(c.skip ? 0.1 : 3.1);
    EXPECT_FALSE(panel->activeSelf());
  }
  Step();
  EXPECT_EQ(gm->revives, c.revives);
  EXPECT_EQ(GameManagerScr::Showing(gm->getRevivesCanvas), c.revives > 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LocalVideo,
                         ::testing::Values(PlayCase{"Watched", false, false, 2}, PlayCase{"Skipped", false, true, 0},
                                           PlayCase{"Failed", true, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gametest
