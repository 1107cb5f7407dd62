// The window loop's pacing: without vsync the rest of each refresh is slept, a late frame
// is followed at once, and a stall is not made up with a burst of frames; a run is held
// to the frame rate its recording may have.
#include "app/frame_pacer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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

eng::Routine StartRunAfter(GameManagerScr* gm, float seconds) {
  co_await eng::WaitRealtime(seconds);
  gm->StartGame();
}

// The window's loop on a display that presents at once (SDL's offscreen driver): what it
// records of a run passes the rules a server checks, while the menu is not held back.
TEST(WindowLoop, ARunItRecordsPassesTheFrameTimeRules) {
  const fs::path dir = fs::temp_directory_path() / ("vaylo-pacer-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    app::Options o;
    o.dataDir = dir.string();
    o.seed = 5;
    o.reachability = "none";
    o.windowW = 270;
    o.windowH = 585;
    o.windowGiven = true;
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

}  // namespace
