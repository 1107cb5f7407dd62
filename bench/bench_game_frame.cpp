// One frame of a running game, headless: normal mode and rain mode, each started from a
// checkpoint in phase 10 and flown until the course ahead is full; normal mode again
// with every run recorded, and the recorder's own work in a frame alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "world/game_setup.h"
#include "replay/build_info.h"
#include "replay/recorder.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"

namespace {

struct RunningGame {
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;

  std::unique_ptr<replay::RunRecorder> recorder;

  explicit RunningGame(bool normal, bool recorded = false) {
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, VAYLO_SOURCE_DIR "/assets", 540, 1170);
    GameManagerScr& gm = *world->gm;
    if (recorded)
      recorder = std::make_unique<replay::RunRecorder>(gm, replay::CurrentBuild(VAYLO_SOURCE_DIR "/assets"),
                                                       [](replay::Recording&&) {});
    world->scene->Frame(1.0f / 60);
    gm.isTutorial = false;
    gm.campaignMode = false;
    gm.normalGameMode = normal;
    // Phase 10 starts at 10 x nextPhaseScore (clamped by the number of sky colours).
    gm.start = gm.start2 = static_cast<int>(gm.nextPhaseScore * 10);
    // The balloon never dies here, so the run goes on however long the benchmark takes.
    if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
    Restart();
  }
  // A fresh run from the checkpoint, flown for two seconds so the course ahead is full.
  void Restart() {
    GameManagerScr& gm = *world->gm;
    gm.PreLoad();
    gm.StartGame();
    world->scene->Frame(1.0f / 60);
    // A recorded run's first frame makes the balloon mortal again, as every run starts.
    if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
    for (int i = 1; i < 120; ++i) world->scene->Frame(1.0f / 60);
  }
};

// Frames measured per run before it is started again, so the run stays in phase 10.
constexpr int kFramesPerRun = 600;

void RunFrames(benchmark::State& state, bool normal, bool recorded = false) {
  RunningGame game(normal, recorded);
  eng::Scene& scene = *game.world->scene;
  int frames = 0;
  for (auto _ : state) {
    scene.Frame(1.0f / 60);
    if (++frames == kFramesPerRun) {
      state.PauseTiming();
      game.Restart();
      frames = 0;
      state.ResumeTiming();
    }
  }
  state.counters["phase"] = static_cast<double>(static_cast<int>(game.world->gm->phase));
  state.counters["running"] = game.world->gm->started && !game.world->gm->lost ? 1 : 0;
}

void BM_NormalModeFrame(benchmark::State& state) { RunFrames(state, true); }
void BM_RainModeFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_NormalModeFrameRecorded(benchmark::State& state) { RunFrames(state, true, true); }

// The recorder's own work in a frame, alone: what the two above differ by, without their
// noise.
void BM_RecorderFrame(benchmark::State& state) {
  RunningGame game(true, true);
  eng::Scene& scene = *game.world->scene;
  for (auto _ : state) game.recorder->OnFrameInput(scene, 1.0f / 60);
  state.counters["recording"] = game.recorder->recording() ? 1 : 0;
}

BENCHMARK(BM_NormalModeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RainModeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NormalModeFrameRecorded)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Fewer frames than a recording holds, so it records all along.
BENCHMARK(BM_RecorderFrame)->Unit(benchmark::kNanosecond)->Iterations(500000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
