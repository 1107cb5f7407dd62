// Crashes and what follows them in the real game: the contact guard, the death screen's
// checkpoint offer, revive controls and result line, revive prices, the fade, wind flags,
// pausing, restarting and leaving.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "course/moving_block.h"
#include "tests/run/run_game.h"

namespace gametest {
namespace {

class DeathTest : public RunGame {
 protected:
  void SetUp() override {
    RunGame::SetUp();
    HarmlessCourse();
  }
};

TEST_F(DeathTest, ContactsWithinTheGuardEndTheRunOnce) {
  StartRun("normal");
  // A real contact: the capsule's three shapes may each report the same solid.
  CrashIntoSolid();
  EXPECT_EQ(GameOverEvents(), 1);
  EXPECT_FALSE(Balloon().canDie);

  // Another contact 0.1 s later is still inside the guard.
  Frames(6);
  Balloon().OnCollisionEnter(*crashBox->getComponent<eng::Collider>());
  EXPECT_EQ(GameOverEvents(), 1);
  // The guard lifts 0.2 s after the first contact.
  Frames(9);
  EXPECT_TRUE(Balloon().canDie);
}

struct ScreenCase {
  const char* name;
  const char* mode;  // "normal", "rain", "campaign"
  int startHeight;   // the mode's bought checkpoint
  float crashY;      // camera height at the crash
  bool checkpointOffered;
  const char* resultLine;
};

class DeathScreenTest : public DeathTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DeathScreenTest, OffersACheckpointAndShowsTheResult) {
  const ScreenCase& c = GetParam();
  gm->start = std::string(c.mode) == "normal" ? c.startHeight : 0;
  gm->start2 = std::string(c.mode) == "rain" ? c.startHeight : 0;
  StartRun(c.mode);
  gm->camTransform->setPosition({0, c.crashY, -10});
  gm->GameOver(true);
  EXPECT_TRUE(Shown(gm->deadCanvas));
  EXPECT_EQ(Shown(gm->openCheckpointInfoButton), c.checkpointOffered);
  EXPECT_EQ(ResultLine(), c.resultLine);
  EXPECT_EQ(Text(gm->scoreText), "");
  EXPECT_EQ(Text(gm->scoreToBeatText), "");
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, DeathScreenTest,
    ::testing::Values(
        // Both heights lie in band 2 of a run started at 50: no checkpoint to sell.
        ScreenCase{"normal 74.9 from 50", "normal", 50, 74.9f, false, "You lost with score:\n74"},
        ScreenCase{"normal 75 from 50", "normal", 50, 75.0f, true, "You lost with score:\n75"},
        ScreenCase{"normal 24.9 from 0", "normal", 0, 24.9f, false, "You lost with score:\n24"},
        ScreenCase{"rain 75 from 50", "rain", 50, 75.0f, true, "You lost with score:\n75"},
        ScreenCase{"campaign half way", "campaign", 0, 150.0f, false, "You lost with score:\n50%"},
        ScreenCase{"campaign just short", "campaign", 0, 299.9f, false, "You lost with score:\n99%"}),
    [](const auto& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(DeathTest, CampaignScreenNeverOffersACheckpoint) {
  // A checkpoint-worthy endless state before the campaign run does not leak into it.
  gm->start = 0;
  gm->start2 = 0;
  gm->normalGameMode = true;
  StartRun("campaign");
  gm->camTransform->setPosition({0, 200, -10});
  gm->GameOver(true);
  EXPECT_FALSE(Shown(gm->openCheckpointInfoButton));
}

struct OfferCase {
  const char* name;
  int revives;
  bool canPay;
};

class ReviveOfferTest : public DeathTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(ReviveOfferTest, ShowsOneOfTheTwoControlsAndRevivesOnlyWhenPaid) {
  const OfferCase& c = GetParam();
  StartRun("normal");
  gm->revivePrice = 4;
  gm->revives = c.revives;
  CrashIntoSolid();
  EXPECT_EQ(Shown(Dead(4)), c.canPay);
  EXPECT_EQ(Shown(Dead(7)), !c.canPay);
  EXPECT_TRUE(LabelShown(gm->revivePriceText));
  EXPECT_EQ(Text(gm->revivePriceText), "4");

  gm->Revive();
  if (c.canPay) {
    EXPECT_EQ(gm->revives, 0);
    EXPECT_FALSE(gm->lost);
    EXPECT_TRUE(gm->started);
    EXPECT_FALSE(Shown(gm->deadCanvas));
    EXPECT_EQ(gm->revivePrice, 8);
    EXPECT_EQ(fake.prefs.GetInt("revv"), 0);
  } else {
    EXPECT_EQ(gm->revives, 3);
    EXPECT_TRUE(gm->lost);
    EXPECT_TRUE(Shown(gm->deadCanvas));
    EXPECT_EQ(gm->revivePrice, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Boundary, ReviveOfferTest,
                         ::testing::Values(OfferCase{"exactly the price", 4, true},
                                           OfferCase{"one short", 3, false}),
                         [](const auto& info) { return info.param.revives == 4 ? "ExactlyThePrice" : "OneShort"; });

TEST_F(DeathTest, RevivePricesDoubleWithinARunAndResetOnRestart) {
  StartRun("normal");
  gm->revives = 10;
  int expectedLeft = 10;
  for (int price : {1, 2, 4}) {
    Frames(130);  // past the 2 s in which a revived balloon is not solid
    CrashIntoSolid();
    EXPECT_EQ(Text(gm->revivePriceText), std::to_string(price));
    gm->Revive();
    expectedLeft -= price;
    EXPECT_EQ(gm->revives, expectedLeft) << "price " << price;
    EXPECT_EQ(fake.prefs.GetInt("revv"), expectedLeft);
  }
  EXPECT_EQ(gm->revivePrice, 8);

  Frames(130);
  CrashIntoSolid();
  ASSERT_TRUE(Call("ClickRestartLevel"));
  EXPECT_EQ(gm->revivePrice, 1);
  Frames(20);  // past the balloon's 0.2 s guard after the last contact
  CrashIntoSolid();
  EXPECT_EQ(Text(gm->revivePriceText), "1");
}

TEST_F(DeathTest, FadeRunsInRealTimeAndAReviveStopsItAtOnce) {
  StartRun("normal");
  gm->revives = 1;
  const eng::Color balloonColour = gm->playerSprite->color;
  CrashIntoSolid();
  scene().time().timeScale = 0;  // the fade's waits are real time: it goes on regardless
  Frames(10);
  EXPECT_LT(gm->playerSprite->color.a, 1.0f);
  EXPECT_GT(gm->playerSprite->color.a, 0.8f);
  EXPECT_FLOAT_EQ(gm->playerSprite->color.r, balloonColour.r);

  gm->Revive();
  scene().time().timeScale = 1;
  EXPECT_FLOAT_EQ(gm->playerSprite->color.a, 0.4f);
  EXPECT_FLOAT_EQ(gm->playerLnSprite->color.a, 0.4f);
  Frames(60);  // what remained of the fade must not draw again
  EXPECT_FLOAT_EQ(gm->playerSprite->color.a, 0.4f);
  EXPECT_FLOAT_EQ(gm->playerLnSprite->color.a, 0.4f);
  // Two seconds after the revive the balloon is opaque and solid again.
  Frames(75);
  EXPECT_FLOAT_EQ(gm->playerSprite->color.a, 1.0f);
  EXPECT_FLOAT_EQ(gm->playerLnSprite->color.a, 1.0f);
  for (eng::Collider* c : gm->balloonTransform->getComponents<eng::Collider>()) EXPECT_TRUE(c->enabled());
}

TEST_F(DeathTest, FadeEndsAtTheFortyFirstStep) {
  StartRun("normal");
  CrashIntoSolid();
  for (eng::Collider* c : gm->balloonTransform->getComponents<eng::Collider>()) {
    if (!c->isTrigger) {
      EXPECT_FALSE(c->enabled());
    }
  }
  EXPECT_EQ(fake.audio->playLog().back(), "crash");
  Frames(120);
  EXPECT_NEAR(gm->playerSprite->color.a, 0.41f, 1e-5f);
  EXPECT_NEAR(gm->playerLnSprite->color.a, 0.41f, 1e-5f);
}

class WindResetTest : public DeathTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindResetTest, ClearsBothWindFlags) {
  StartRun("normal");
  gm->revives = 1;
  CrashIntoSolid();
  gm->leftWind = true;  // the balloon still sits in both zones
  gm->rightWind = true;
  ASSERT_TRUE(Call(GetParam()));
  EXPECT_FALSE(gm->leftWind);
  EXPECT_FALSE(gm->rightWind);
}

INSTANTIATE_TEST_SUITE_P(AfterACrash, WindResetTest, ::testing::Values("Revive", "ClickRestartLevel"));

TEST_F(DeathTest, PauseHoldsTheClimbAndTheSlidersButNotTheDeathScreen) {
  StartRun("normal");
  Frames(10);
  ASSERT_TRUE(Call("PauseLevel"));
  EXPECT_FALSE(gm->started);
  EXPECT_TRUE(Shown(gm->escCanvas));
  ASSERT_FALSE(gm->mBlocks.empty());
  for (MovingBlockScr* b : gm->mBlocks) EXPECT_FALSE(b->canMove);
  const float camY = CamY();
  Frames(30);
  EXPECT_FLOAT_EQ(CamY(), camY);
  EXPECT_FLOAT_EQ(scene().time().timeScale, 1.0f);

  ASSERT_TRUE(Call("PauseLevel"));
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(Shown(gm->escCanvas));
  for (MovingBlockScr* b : gm->mBlocks) EXPECT_TRUE(b->canMove);
  Frames(5);
  EXPECT_GT(CamY(), camY);

  CrashIntoSolid();
  ASSERT_TRUE(Call("PauseLevel"));
  EXPECT_TRUE(gm->started);
  EXPECT_TRUE(gm->lost);
  EXPECT_FALSE(Shown(gm->escCanvas));
  EXPECT_TRUE(Shown(gm->deadCanvas));
}

TEST_F(DeathTest, RestartPutsTheRunBackToItsStart) {
  StartRun("normal");
  const float camStart = CamY();
  Frames(60);
  const int placed = gm->lastBlock;
  ASSERT_NE(placed, 0);
  ASSERT_GT(gm->blocksPool[placed]->position().y, 0.0f);
  gm->camTransform->setPosition({0, 260, -10});  // a new best over the stored 0
  scene().time().timeScale = 0.5f;
  CrashIntoSolid();
  const int score = static_cast<int>(CamY());
  ASSERT_TRUE(LabelShown(gm->newHighScoreText));
  ASSERT_EQ(fake.prefs.GetInt("bscore"), score);
  ASSERT_EQ(gm->bestScore, 0);  // the field follows the store at the restart

  ASSERT_TRUE(Call("ClickRestartLevel"));
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_FALSE(Shown(gm->deadCanvas));
  EXPECT_FALSE(LabelShown(gm->newHighScoreText));
  EXPECT_FALSE(LabelShown(gm->revivesText));
  EXPECT_FLOAT_EQ(CamY(), camStart);
  EXPECT_EQ(gm->phase, 1);
  EXPECT_EQ(gm->bestScore, score);
  EXPECT_FLOAT_EQ(scene().time().timeScale, 1.0f);
  EXPECT_EQ(Text(gm->scoreText), "0");
  EXPECT_FLOAT_EQ(gm->blocksPool[placed]->position().y, -100.0f);
}

TEST_F(DeathTest, ACrashInTheTutorialFliesTheSectionAgain) {
  StartRun("normal");
  gm->isTutorial = true;
  Frames(30);
  ASSERT_GT(CamY(), 1.0f);
  gm->GameOver(true);
  // The restart runs inside the crash: no death screen, a fresh running run, no score.
  EXPECT_FALSE(Shown(gm->deadCanvas));
  EXPECT_TRUE(gm->started);
  EXPECT_FALSE(gm->lost);
  EXPECT_FLOAT_EQ(CamY(), 0);
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 0);
  // The hidden screen's result line is written after the restart, from the camera's
  // height at the section's start, not from the height of the crash.
  EXPECT_EQ(ResultLine(), "You lost with score:\n0");
}

TEST_F(DeathTest, ARevivedBalloonPassesSolidsButStillTakesThePickup) {
  StartRun("normal");
  gm->revives = 1;
  CrashIntoSolid();
  ASSERT_TRUE(Call("Revive"));
  Frames(20);  // past the contact guard
  const int before = GameOverEvents();
  // See-through: a solid on the balloon ends nothing ...
  crashBox->setPosition(gm->balloonTransform->position());
  Frames(3);
  EXPECT_FALSE(gm->lost);
  EXPECT_EQ(GameOverEvents(), before);
  crashBox->setPosition({0, -300, 0});
  // ... while the pickup's zone is sensed as ever.
  gm->canTakeRev = true;
  gm->pickupRev->setPosition(gm->balloonTransform->position());
  Frames(3);
  EXPECT_TRUE(gm->tookRevives);
  EXPECT_EQ(gm->revives, 2);
}

TEST_F(DeathTest, AReviveOfALeftRunDoesNotReArmTheNextRunsWreck) {
  StartRun("normal");
  gm->revives = 1;
  CrashIntoSolid();
  ASSERT_TRUE(Call("Revive"));
  Frames(30);  // leave well within the revive's two seconds
  ASSERT_TRUE(Call("PauseLevel"));
  ASSERT_TRUE(Call("LeaveLevel"));
  ASSERT_TRUE(Call("PlayNormalGame"));  // still selected: a new run
  ASSERT_FALSE(gm->lost);
  CrashIntoSolid();
  const int crashed = GameOverEvents();
  Frames(150);  // past the moment the old revive's call was due
  for (eng::Collider* c : gm->balloonTransform->getComponents<eng::Collider>()) {
    if (!c->isTrigger) {
      EXPECT_FALSE(c->enabled());
    }
  }
  // Something sliding onto the wreck ends nothing a second time.
  crashBox->setPosition(gm->balloonTransform->position());
  Frames(3);
  EXPECT_EQ(GameOverEvents(), crashed);
  int crashSounds = 0;
  for (const std::string& clip : fake.audio->playLog()) crashSounds += clip == "crash";
  EXPECT_EQ(crashSounds, 2);  // one for each real crash
}

TEST_F(DeathTest, ACompletedLevelClosesTheInRunPanel) {
  StartRun("campaign");
  ASSERT_TRUE(Shown(gm->gameUICanvas));
  Climb(300 - gm->balloonTransform->localPosition().y);
  Frame();
  ASSERT_EQ(gm->currentlvl, 2);
  EXPECT_TRUE(Shown(gm->menuCanvas));
  EXPECT_FALSE(Shown(gm->gameUICanvas));
  EXPECT_FALSE(gm->started);
}

TEST_F(DeathTest, LeavingFromThePauseRecordsTheRunSilentlyAndOpensTheMenu) {
  StartRun("normal");
  gm->camTransform->setPosition({0, 250, -10});
  ASSERT_TRUE(Call("PauseLevel"));
  ASSERT_TRUE(Call("LeaveLevel"));
  EXPECT_TRUE(Shown(gm->menuCanvas));
  EXPECT_FALSE(Shown(gm->gameUICanvas));
  EXPECT_FALSE(Shown(gm->deadCanvas));
  EXPECT_FALSE(Shown(gm->escCanvas));
  EXPECT_TRUE(gm->lost);  // the fresh run is stopped again
  EXPECT_EQ(GameOverEvents(), 2);
  // The abandoned run's best is kept and rewarded, without the notice.
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 250);
  EXPECT_EQ(gm->revives, 4);
  EXPECT_FALSE(Shown(gm->getRevivesCanvas));
  EXPECT_EQ(Text(gm->menuHighscoreText), "Highscore\n250");
  EXPECT_TRUE(LabelShown(gm->revivesText));
  // No sound of a crash, no fade.
  for (const std::string& clip : fake.audio->playLog()) EXPECT_NE(clip, "crash");
  EXPECT_FLOAT_EQ(gm->playerSprite->color.a, 1.0f);
}

}  // namespace
}  // namespace gametest
