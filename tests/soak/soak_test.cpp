// A long soak of the real game on its signed preference file: 100,000 frames of all
// three modes flown by the autopilot and by a careless hand, with crashes, revives,
// checkpoints, pauses, restarts and returns to the menu. The revive count must equal
// what the events gave and took, and the store must read back whole at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "course/autopilot.h"
#include "platform/local/pref_store.h"
#include "platform/physics.h"
#include "platform/tamper.h"
#include "tests/run/run_game.h"

namespace gametest {
namespace {

// Rides on the balloon after BalloonScr and counts the pickups it collected: a "Revive"
// zone that has just been parked below the course by the collection. The capsule's three
// shapes may report one pickup up to three times in a step.
class PickupWatch : public eng::Behaviour {
 public:
  explicit PickupWatch(GameManagerScr& gm) : gm_(gm) {}
  void OnTriggerEnter(eng::Collider& other) override {
    if (other.tag != "Revive" || !gm_.pickupRev || gm_.pickupRev->position().y > -99.9f) return;
    const double step = scene().time().time;
    if (step == lastStep_) return;
    lastStep_ = step;
    ++collected;
  }
  int collected = 0;

 private:
  GameManagerScr& gm_;
  double lastStep_ = -1;
};

class SoakTest : public RunGame {
 protected:
  void PrepareStore() override {
    char tmpl[] = "/tmp/vaylo-soak-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    eng::ResetTamperState();
    store = std::make_unique<eng::FilePreferenceStore>(dir);
    fake.platform.prefs = store.get();
    store->SetBool("policy", true);
    store->SetInt("tutorial", 1);
  }
  void TearDown() override {
    world.reset();
    store.reset();
    std::filesystem::remove_all(dir);
    eng::ResetTamperState();
  }

  // One step of the soak (a frame or a handler call), then the ledger must hold.
  template <class F>
  void Step(const char* what, F&& f) {
    const int best = store->GetInt("bscore"), best2 = store->GetInt("bscore2");
    const int pickups = watch->collected;
    const int levels = LevelUps();
    f();
    ledger += Reward(best, store->GetInt("bscore")) + Reward(best2, store->GetInt("bscore2"));
    ledger += 2 * (watch->collected - pickups) + 4 * (LevelUps() - levels);
    ASSERT_EQ(gm->revives, ledger) << what << " at frame " << frame << "\n" << log.str();
  }
  // Two revives for each whole hundred a new best passes for the first time.
  static int Reward(int oldBest, int newBest) {
    return newBest > oldBest && newBest / 100 > oldBest / 100 ? 2 * (newBest / 100 - oldBest / 100) : 0;
  }
  int LevelUps() {
    int n = 0;
    for (const std::string& e : fake.analytics.events)
      if (e.rfind("LevelUp", 0) == 0) ++n;
    return n;
  }

  void StartSomeMode() {
    static const char* const kModes[] = {"PlayNormalGame", "PlayNotNormalGame", "PlayCampaignMode"};
    const char* handler = kModes[std::uniform_int_distribution<int>(0, 2)(rng)];
    log << "start " << handler << " at " << frame << "\n";
    for (int i = 0; i < 3 && !(gm->started && !gm->lost); ++i) Step(handler, [&] { Call(handler); });
    ASSERT_TRUE(gm->started && !gm->lost) << handler;
  }

  void OnDeathScreen() {
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    if (roll < 15) {
      // Revives from outside the run: the store and the field together.
      ledger += 3;
      Step("grant", [&] {
        gm->revives = gm->revives + 3;
        store->SetInt("revv", gm->revives);
      });
    }
    if (roll < 45) {
      const int price = gm->revivePrice;
      if (gm->revives >= price) ledger -= price;
      ++revives;
      Step("Revive", [&] { Call("Revive"); });
    } else if (roll < 55 && !gm->campaignMode && Shown(gm->openCheckpointInfoButton)) {
      ++checkpoints;
      Step("OpenCheckpointInfo", [&] { Call("OpenCheckpointInfo"); });
      const int cost = gm->CheckpointCost();
      if (gm->revives >= cost) ledger -= cost;
      Step("BuyCheckpoint", [&] { Call("BuyCheckpoint"); });
      if (Shown(gm->checkpointPanel)) Step("CloseCheckpointInfo", [&] { Call("CloseCheckpointInfo"); });
      Step("ClickRestartLevel", [&] { Call("ClickRestartLevel"); });
    } else if (roll < 85) {
      ++restarts;
      Step("ClickRestartLevel", [&] { Call("ClickRestartLevel"); });
    } else {
      ++leaves;
      Step("LeaveLevel", [&] { Call("LeaveLevel"); });
    }
    if (Shown(gm->getRevivesCanvas)) Step("CloseGetRevivesCanvas", [&] { Call("CloseGetRevivesCanvas"); });
  }

  std::filesystem::path dir;
  std::unique_ptr<eng::FilePreferenceStore> store;
  PickupWatch* watch = nullptr;
  std::mt19937 rng{20261223};
  std::ostringstream log;
  int ledger = 0, frame = 0;
  int crashes = 0, revives = 0, restarts = 0, leaves = 0, checkpoints = 0, pauses = 0;
};

TEST_F(SoakTest, HundredThousandFramesOfCrashesRevivesAndRestarts) {
  watch = gm->balloonTransform->addComponent<PickupWatch>(*gm);
  ledger = gm->revives;
  Autopilot pilot;
  bool careful = true;
  float tilt = 0;
  int pausedFor = 0;
  bool wasLost = false;

  for (frame = 0; frame < 100000; ++frame) {
    if (frame % 600 == 0) careful = std::uniform_int_distribution<int>(0, 9)(rng) < 6;
    if (Shown(gm->menuCanvas)) {
      StartSomeMode();
    } else if (gm->lost) {
      OnDeathScreen();
    } else if (pausedFor > 0) {
      if (--pausedFor == 0) Step("PauseLevel (resume)", [&] { Call("PauseLevel"); });
    } else if (gm->started && std::uniform_int_distribution<int>(0, 999)(rng) == 0) {
      ++pauses;
      pausedFor = std::uniform_int_distribution<int>(1, 120)(rng);
      Step("PauseLevel", [&] { Call("PauseLevel"); });
    }
    if (HasFatalFailure()) return;

    if (careful) {
      // The bot reads the whole course around the balloon: asked every fourth frame it
      // still flies well, and the soak stays within a minute in a debug build.
      if (frame % 4 == 0) tilt = pilot.Steer(*gm);
    } else {
      tilt = std::clamp(tilt + std::uniform_real_distribution<float>(-0.08f, 0.08f)(rng), -0.5f, 0.5f);
      if (tilt == 0) tilt = 0.001f;
    }
    scene().input().setAccelerometer({tilt, 0, 0});
    Step("frame", [&] { Frame(); });
    if (HasFatalFailure()) return;

    if (gm->lost && !wasLost) ++crashes;
    wasLost = gm->lost;
    // What must hold in every state.
    ASSERT_GE(gm->revives, 0) << "frame " << frame;
    ASSERT_GE(gm->revivePrice, 1) << "frame " << frame;
    ASSERT_EQ(gm->revivePrice & (gm->revivePrice - 1), 0) << "the price doubles from 1";
    if (Shown(gm->deadCanvas)) {
      ASSERT_NE(Shown(Dead(4)), Shown(Dead(7))) << "frame " << frame;
    }
    if (gm->started && !gm->lost) {
      ASSERT_FALSE(Shown(gm->deadCanvas)) << "frame " << frame;
    }
  }
  RecordProperty("crashes", crashes);
  RecordProperty("pickups", watch->collected);
  std::cout << "soak: " << crashes << " crashes, " << revives << " revives, " << restarts << " restarts, "
            << leaves << " leaves, " << checkpoints << " checkpoints, " << pauses << " pauses, "
            << watch->collected << " pickups, " << LevelUps() << " levels, best " << store->GetInt("bscore")
            << "/" << store->GetInt("bscore2") << ", start " << gm->start << "/" << gm->start2 << "\n";
  // A soak that never crashed or revived would prove little.
  EXPECT_GT(crashes, 20);
  EXPECT_GT(revives, 5);
  EXPECT_GT(restarts + leaves, 10);
  EXPECT_GT(watch->collected, 0);

  // The store: what the game holds, on disk, signed, and read back whole.
  EXPECT_EQ(store->GetInt("revv"), static_cast<int>(gm->revives));
  EXPECT_EQ(store->GetInt("start"), static_cast<int>(gm->start));
  EXPECT_EQ(store->GetInt("start2"), static_cast<int>(gm->start2));
  store->Flush();
  EXPECT_EQ(store->lastWriteError(), "");
  EXPECT_FALSE(eng::TamperingReported());
  eng::FilePreferenceStore reread(dir);
  EXPECT_FALSE(eng::TamperingReported()) << "the file on disk does not read back";
  EXPECT_EQ(reread.Keys(), store->Keys());
  for (const char* key : {"revv", "bscore", "bscore2", "start", "start2", "clvl"})
    EXPECT_EQ(reread.GetInt(key), store->GetInt(key)) << key;
}

}  // namespace
}  // namespace gametest
