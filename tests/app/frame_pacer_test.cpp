// The window loop's pacing: without vsync the rest of each refresh is slept, a late frame
// is followed at once, and a stall is not made up with a burst of frames; a run is held
// to the frame rate its recording may have.
#include "app/frame_pacer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

#include "app/session.h"
#include "core/game_manager.h"
#include "replay/kept_replays.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPeriod = 1.0 / 60;

TEST(FramePacer, SleepsTheRestOfEachRefreshAndNeverCatchesUp) {
  struct Step {
    double frameTook;  // seconds the frame itself took
    double wantSleep;
  };
  const Step steps[] = {
      {0.004, kPeriod},            // the first frame sets the beat
      {0.004, kPeriod - 0.004},    // a quick frame sleeps the rest of its refresh
      {0.010, kPeriod - 0.010},
      {0.100, 0},                  // a stall: the next frame starts at once
      {0.004, kPeriod - 0.004},    // and the beat restarts from there, no burst
      {kPeriod, 0},                // exactly a refresh long: no sleep
  };
  app::FramePacer pacer;
  double now = 10;
  for (size_t i = 0; i < std::size(steps); ++i) {
    now += steps[i].frameTook;
    double sleep = pacer.Wait(now, kPeriod);
    EXPECT_NEAR(sleep, steps[i].wantSleep, 1e-9) << "frame " << i;
    now += sleep;
  }
}

TEST(FramePacer, NoPeriodMeansNoWait) {
  app::FramePacer pacer;
  EXPECT_EQ(pacer.Wait(1.0, 0), 0);
  EXPECT_EQ(pacer.Wait(1.001, 0), 0);
}

TEST(FramePacer, ARunsNextFrameStartsNoSoonerThanItsPeriodAfterThisOne) {
  constexpr double kRun = 1.0 / replay::kRunFramesPerSecond;
  EXPECT_NEAR(app::RunFrameWait(10, 10.004), kRun - 0.004, 1e-12);  // a quick frame sleeps the rest
  EXPECT_EQ(app::RunFrameWait(10, 10 + kRun), 0);                     // a frame a period long
  EXPECT_EQ(app::RunFrameWait(10, 10.5), 0);                          // a stall: at once
  // The beat of a 144 Hz display would start the next frame after 1/144 s; a run waits on.
  app::FramePacer pacer;
  const double beat = pacer.Wait(20.001, 1.0 / 144);
  EXPECT_GT(std::max(beat, app::RunFrameWait(20, 20.001)), beat);
}

// The loop on a simulated clock: frames of 1 to 4 ms of work, sleeps that wake up to
// 10 ms late (never early). On a display that sets no pace (presenting waits for nothing)
// or one of 144 Hz, what the menu's pace alone records fails the rules; a run's pace
// passes them on any display.
TEST(FramePacer, WhatTheLoopRecordsOfARunPassesTheRulesOnAnyDisplay) {
  for (const double display : {0.0, 1.0 / 144, 1.0 / 60}) {
    for (const bool run : {false, true}) {
      app::FramePacer pacer;
      std::mt19937 rng(7);
      std::uniform_real_distribution<double> work(0.001, 0.004), late(0, 0.010);
      std::vector<replay::Frame> frames;
      double t = 100, last = t;
      for (int i = 0; i < 600; ++i) {
        const double start = t;
        if (i > 0) frames.push_back(replay::Frame{static_cast<float>(start - last)});
        last = start;
        t += work(rng);
        const double wait = app::LoopWait(pacer, start, t, display, run);
        if (wait > 0) t += wait + late(rng);
      }
      const std::string verdict = replay::CheckFrameTimes(frames);
      SCOPED_TRACE("display period " + std::to_string(display) + (run ? ", a run" : ", the menu's pace"));
      if (run) {
        EXPECT_EQ(verdict, "");
      } else if (display < 1.0 / 100) {
        EXPECT_NE(verdict, "");
      }
    }
  }
}

eng::Routine StartRunAfter(GameManagerScr* gm, float seconds) {
  co_await eng::WaitRealtime(seconds);
  gm->StartGame();
}

// A small window on `dir`, offline, with a fixed seed.
app::Options WindowOptions(const fs::path& dir) {
  app::Options o;
  o.dataDir = dir.string();
  o.seed = 5;
  o.reachability = "none";
  o.windowW = 270;
  o.windowH = 585;
  o.windowGiven = true;
  return o;
}

// The window's loop on a display that presents at once (SDL's offscreen driver): what it
// records of a run passes the rules a server checks, while the menu is not held back.
TEST(WindowLoop, ARunItRecordsPassesTheFrameTimeRules) {
  const fs::path dir = fs::temp_directory_path() / ("vaylo-pacer-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    app::Options o = WindowOptions(dir);
    o.frames = 400;
    o.autopilot = true;
    app::Session session(o);
    ASSERT_EQ(session.Init(true), "");
    session.prefs().SetBool("policy", true);
    session.prefs().SetInt("plays", 3);
    ASSERT_EQ(session.EnsureWorld(), "");
    GameManagerScr* gm = session.world().gm;
    gm->isTutorial = false;
    gm->campaignMode = false;
    gm->normalGameMode = true;
    // The player presses the mode's button a little after the menu opened.
    gm->StartRoutine(StartRunAfter(gm, 0.2f));
    ASSERT_EQ(session.Run(), 0);
  }  // the run under way is kept as it stands when the session goes
  replay::Recording rec;
  ASSERT_EQ(replay::KeptReplays::Load(replay::KeptReplays(dir).LastPath(replay::Mode::Normal, 1), rec), "");
  EXPECT_GE(rec.frames.size(), 120u);
  EXPECT_EQ(replay::CheckFrameTimes(rec.frames), "");
  fs::remove_all(dir);
}

// The menu at rest is drawn slowly, but a replay watched in the window over the waiting
// menu keeps the display's pace, touched or not.
TEST(WindowLoop, AWatchedReplayIsNotSlowedLikeTheMenuAtRest) {
  const fs::path dir = fs::temp_directory_path() / ("vaylo-watch-pace-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    app::Options o = WindowOptions(dir);
    o.headless = true;
    app::Session session(o);
    ASSERT_EQ(session.Init(true), "");
    session.prefs().SetBool("policy", true);
    session.prefs().SetInt("plays", 3);
    ASSERT_EQ(session.EnsureWorld(), "");
    GameManagerScr* gm = session.world().gm;
    gm->isTutorial = false;
    gm->campaignMode = false;
    gm->normalGameMode = true;
    session.SetAutopilot(true);
    session.world().scene->handlers().Call("PlayNormalGame");
    for (int i = 0; i < 400 && !gm->lost; ++i) session.Frame(1.0f / 60);
  }  // kept as the last run
  const std::string replay = replay::KeptReplays(dir).LastPath(replay::Mode::Normal, 1).string();
  ASSERT_TRUE(fs::exists(replay));
  {
    app::Options o = WindowOptions(dir);
    o.frames = 200;  // over three seconds without input
    o.replay = replay;
    app::Session session(o);
    ASSERT_EQ(session.Init(true), "");
    ASSERT_EQ(session.EnsureWorld(), "");
    ASSERT_EQ(session.Run(), 0);
    EXPECT_EQ(session.framesAtRest(), 0);
  }
  {
    app::Options o = WindowOptions(dir);
    o.frames = 140;  // the menu alone: at rest after two seconds
    app::Session session(o);
    ASSERT_EQ(session.Init(true), "");
    session.prefs().SetBool("policy", true);
    ASSERT_EQ(session.EnsureWorld(), "");
    ASSERT_EQ(session.Run(), 0);
    EXPECT_GT(session.framesAtRest(), 0);
  }
  fs::remove_all(dir);
}

}  // namespace
