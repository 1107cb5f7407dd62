// One frame of a running game, headless: normal mode and rain mode, each started from a
// checkpoint in phase 10 and flown until the course ahead is full.
#include <benchmark/benchmark.h>

#include <memory>

#include "world/game_setup.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"

namespace {

struct RunningGame {
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;

  explicit RunningGame(bool normal) {
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, VAYLO_SOURCE_DIR "/assets", 540, 1170);
    GameManagerScr& gm = *world->gm;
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
    for (int i = 0; i < 120; ++i) world->scene->Frame(1.0f / 60);
  }
};

// Frames measured per run before it is started again, so the run stays in phase 10.
constexpr int kFramesPerRun = 600;

void RunFrames(benchmark::State& state, bool normal) {
  RunningGame game(normal);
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

BENCHMARK(BM_NormalModeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RainModeFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
