// Recorded runs of the real game played back in a fresh world: the same score and the
// same final state, bit for bit, for every mode, input kind, frame timing, revive, pause
// and restart; and a run changed by one frame of input comes out different.
#include <cmath>
#include <functional>
#include <random>

#include "course/autopilot.h"
#include "run/balloon.h"
#include "tests/replay/recorded_game.h"

namespace replaytest {
namespace {

using replay::Recording;

struct Case {
  const char* name;
  std::function<void(RecordedGame&)> play;
};

// Menu time before a run: frames of odd lengths, so the clocks are nowhere round.
void Idle(RecordedGame& g, int frames, float dt = 0.0137f) {
  for (int i = 0; i < frames; ++i) g.Frame(dt);
}

void Select(RecordedGame& g, replay::Mode mode) {
  GameManagerScr& gm = *g.gm;
  gm.campaignMode = mode == replay::Mode::Campaign;
  gm.normalGameMode = mode != replay::Mode::Rain;
}

// Flies with the autopilot until the balloon crashes or `frames` frames went by.
void FlyAutopilot(RecordedGame& g, int frames, const std::function<float(int)>& dt) {
  Autopilot bot;
  for (int i = 0; i < frames && !g.gm->lost; ++i) {
    g.scene().input().setAccelerometer({bot.Steer(*g.gm), 0, 0});
    g.Frame(dt(i));
  }
}

// Random keyboard-axis steering, held for a few frames at a time.
void FlyRandomAxis(RecordedGame& g, int frames, unsigned seed, const std::function<float(int)>& dt) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> axis(-1, 1);
  g.scene().input().setAccelerometer({0, 0, 0});
  for (int i = 0; i < frames && !g.gm->lost; ++i) {
    if (i % 7 == 0) g.scene().input().setHorizontalTarget(axis(rng));
    g.Frame(dt(i));
  }
}

float Fixed(int) { return 1.0f / 60; }
// A window's frame times: around 60 a second, never two alike.
float Jitter(int i) { return 1.0f / 60 + 0.004f * std::sin(static_cast<float>(i) * 1.7f); }
// A slow machine: long frames with a stall now and then.
float Stalls(int i) { return i % 40 == 39 ? 0.4f : 0.031f; }

const Case kCases[] = {
    {"normal_autopilot_fixed",
     [](RecordedGame& g) {
       Idle(g, 23);
       Select(g, replay::Mode::Normal);
       g.gm->StartGame();
       FlyAutopilot(g, 900, Fixed);
       g.Call("LeaveLevel");
     }},
    {"rain_random_axis_jitter",
     [](RecordedGame& g) {
       Idle(g, 5);
       Select(g, replay::Mode::Rain);
       g.gm->StartGame();
       FlyRandomAxis(g, 700, 3, Jitter);
       Idle(g, 30, 1.0f / 60);
       g.Call("LeaveLevel");
     }},
    {"campaign_level_1_autopilot",
     [](RecordedGame& g) {
       Select(g, replay::Mode::Campaign);
       g.gm->currentlvl = 1;
       g.gm->StartGame();
       FlyAutopilot(g, 3000, Jitter);  // to the level's end, or a crash
       if (g.gm->started) g.Call("LeaveLevel");
     }},
    {"campaign_level_6_stalls",
     [](RecordedGame& g) {
       Idle(g, 11);
       Select(g, replay::Mode::Campaign);
       g.gm->currentlvl = 6;
       g.gm->StartGame();
       FlyAutopilot(g, 600, Stalls);
       g.Call("LeaveLevel");
     }},
    {"normal_checkpoint_revive_twice_then_restart",
     [](RecordedGame& g) {
       Select(g, replay::Mode::Normal);
       g.gm->start = 150;
       g.gm->revives = 5;
       g.gm->StartGame();
       FlyRandomAxis(g, 2000, 8, Fixed);  // to a crash
       Idle(g, 20, 1.0f / 60);
       g.Call("Revive");
       FlyRandomAxis(g, 2000, 9, Jitter);
       Idle(g, 15, 1.0f / 60);
       g.Call("Revive");
       FlyAutopilot(g, 400, Fixed);
       g.Call("ClickRestartLevel");  // ends this run and records the next
       FlyAutopilot(g, 300, Jitter);
       g.Call("LeaveLevel");
     }},
    {"pause_by_handler_and_back_key",
     [](RecordedGame& g) {
       Idle(g, 3);
       Select(g, replay::Mode::Normal);
       g.gm->StartGame();
       FlyAutopilot(g, 120, Fixed);
       g.Call("PauseLevel");
       Idle(g, 40, 1.0f / 60);
       g.Call("PauseLevel");
       FlyAutopilot(g, 100, Jitter);
       g.scene().input().pressBack();  // pauses
       g.Frame();
       Idle(g, 25, 1.0f / 60);
       g.scene().input().pressBack();
       g.Frame();  // unpauses (past the double-press window)
       FlyAutopilot(g, 200, Jitter);
       g.Call("LeaveLevel");
     }},
    {"touch_steering_with_inverted_switch",
     [](RecordedGame& g) {
       Select(g, replay::Mode::Rain);
       g.gm->isTouchControls = true;
       g.gm->StartGame();
       eng::Input& in = g.scene().input();
       for (int i = 0; i < 500 && !g.gm->lost; ++i) {
         if (i % 60 == 0) in.pointerPress({i % 120 == 0 ? 100.0f : 440.0f, 900});
         if (i % 60 == 45) in.pointerRelease();
         if (i == 200) g.Call("SwitchInvertedControls");
         g.Frame(Jitter(i));
       }
       in.pointerRelease();
       g.Call("LeaveLevel");
     }},
    {"crash_then_back_key_restart",
     [](RecordedGame& g) {
       Select(g, replay::Mode::Normal);
       g.gm->StartGame();
       FlyRandomAxis(g, 3000, 21, Fixed);  // to a crash
       Idle(g, 30, 1.0f / 60);
       g.scene().input().pressBack();  // on the death screen: a restart
       g.Frame();
       FlyRandomAxis(g, 300, 22, Stalls);
       g.Call("LeaveLevel");
     }},
    {"settings_opened_in_a_pause_and_closed_by_back",
     [](RecordedGame& g) {
       Select(g, replay::Mode::Normal);
       g.gm->StartGame();
       FlyAutopilot(g, 90, Fixed);
       g.Call("PauseLevel");
       Idle(g, 10, 1.0f / 60);
       g.Call("OpenSettings");  // not part of the run: a replay never opens it
       Idle(g, 20, 1.0f / 60);
       g.scene().input().pressBack();  // closes the settings, nothing else
       g.Frame();
       Idle(g, 20, 1.0f / 60);
       g.Call("PauseLevel");
       FlyAutopilot(g, 200, Jitter);
       g.Call("LeaveLevel");
     }},
    {"stored_best_decides_the_crash_then_back_key_restart",
     [](RecordedGame& g) {
       // No new best at this crash: no reward notice for the back key to close first.
       g.fake.prefs.SetInt("bscore", 100000);
       g.gm->bestScore = 100000;
       Select(g, replay::Mode::Normal);
       g.gm->StartGame();
       FlyAutopilot(g, 800, Fixed);
       FlyRandomAxis(g, 4000, 31, Fixed);
       Idle(g, 30, 1.0f / 60);
       g.scene().input().pressBack();  // the reward notice, if there is one, closes first
       g.Frame();
       Idle(g, 30, 1.0f / 60);
       g.scene().input().pressBack();  // then the run restarts
       g.Frame();
       FlyAutopilot(g, 100, Fixed);
       g.Call("LeaveLevel");
     }},
    {"second_run_after_history_cut_off",
     [](RecordedGame& g) {
       Select(g, replay::Mode::Normal);
       g.gm->StartGame();
       FlyAutopilot(g, 300, Fixed);
       g.Call("LeaveLevel");
       Idle(g, 50);
       Select(g, replay::Mode::Rain);
       g.gm->StartGame();
       FlyRandomAxis(g, 400, 5, Jitter);
       g.recorder->CutOff();  // the game quits mid-run
     }},
};

class Determinism : public ::testing::TestWithParam<Case> {};

TEST_P(Determinism, EveryRecordedRunPlaysBackBitForBit) {
  RecordedGame game;
  GetParam().play(game);
  ASSERT_FALSE(game.finished.empty());
  for (size_t i = 0; i < game.finished.size(); ++i) {
    const Recording& rec = game.finished[i];
    SCOPED_TRACE("run " + std::to_string(i) + ", " + std::to_string(rec.frames.size()) + " frames");
    EXPECT_GT(rec.frames.size(), 10u);
    const replay::Result r = Replay(rec);
    EXPECT_EQ(r.score, rec.result.score);
    EXPECT_EQ(replay::DigestText(r.digest), replay::DigestText(rec.result.digest));
    EXPECT_EQ(r.endedInFrame, rec.result.endedInFrame);
    // And through the file: what is written is what is played.
    Recording back;
    ASSERT_EQ(replay::Decode(replay::Encode(rec), back), "");
    EXPECT_EQ(back.frames, rec.frames);
    EXPECT_EQ(back.events, rec.events);
    EXPECT_EQ(back.header, rec.header);
    EXPECT_EQ(back.result, rec.result);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Determinism, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check can fail: one frame of other input, and the run comes out different.
TEST(DeterminismCheck, OneChangedInputFrameDiverges) {
  RecordedGame game;
  Select(game, replay::Mode::Normal);
  game.gm->StartGame();
  FlyAutopilot(game, 400, Fixed);
  game.Call("LeaveLevel");
  ASSERT_EQ(game.finished.size(), 1u);
  Recording changed = game.finished[0];
  changed.frames[30].accel[0] = changed.frames[30].accel[0] > 0 ? -0.5f : 0.5f;
  const replay::Result r = Replay(changed);
  EXPECT_NE(replay::DigestText(r.digest), replay::DigestText(changed.result.digest));
}

// Menu time, earlier runs and the seed of the process before a run do not matter: the
// same recording plays the same however the world that plays it came to be.
TEST(DeterminismCheck, RunsOfOneSeedAreAlikeWhateverCameBefore) {
  RecordedGame a(1), b(2);
  for (RecordedGame* g : {&a, &b}) {
    Idle(*g, g == &a ? 10 : 77);
    Select(*g, replay::Mode::Normal);
    g->gm->StartGame();
    FlyAutopilot(*g, 200, Fixed);
    g->Call("LeaveLevel");
  }
  ASSERT_EQ(a.finished.size(), 1u);
  ASSERT_EQ(b.finished.size(), 1u);
  EXPECT_NE(a.finished[0].header.seed, b.finished[0].header.seed);
  EXPECT_EQ(Replay(a.finished[0]).digest, a.finished[0].result.digest);
  EXPECT_EQ(Replay(b.finished[0]).digest, b.finished[0].result.digest);
}

}  // namespace
}  // namespace replaytest
