// Replays: how fast a recording plays headless (BM_ReplayHeadless reports "x_real_time",
// recorded seconds per second of playing; goal at least 50), and what the ghost adds to
// the late-phase render frame (BM_RenderLatePhaseGhost/0 without it, /1 with it; goal
// at most 5 % more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "course/autopilot.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_app.h"
#include "replay/build_info.h"
#include "replay/ghost.h"
#include "replay/player.h"
#include "replay/recorder.h"
#include "replay/replay_world.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"
#include "world/game_setup.h"

namespace {

const char* const kAssets = VAYLO_SOURCE_DIR "/assets";

// A minute of normal mode flown by the autopilot, never crashing, recorded.
replay::Recording RecordAMinute() {
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, kAssets, 540, 1170);
  GameManagerScr& gm = *world->gm;
  replay::Recording out;
  auto recorder = std::make_unique<replay::RunRecorder>(gm, replay::CurrentBuild(kAssets),
                                                        [&](replay::Recording&& r) { out = std::move(r); });
  world->scene->Frame(1.0f / 60);
  gm.isTutorial = false;
  gm.campaignMode = false;
  gm.normalGameMode = true;
  if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  gm.StartGame();
  world->scene->Frame(1.0f / 60);
  // The run's first frame made the balloon mortal, as every run starts: not this one.
  if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  Autopilot bot;
  for (int i = 0; i < 60 * 60; ++i) {
    world->scene->input().setAccelerometer({bot.Steer(gm), 0, 0});
    world->scene->Frame(1.0f / 60);
  }
  recorder->CutOff();
  return out;
}

void BM_ReplayHeadless(benchmark::State& state) {
  const replay::Recording rec = RecordAMinute();
  double played = 0, wall = 0;
  bool same = true;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = replay::ReplayWorld::Build(kAssets, rec.header);
    replay::Player player(world->gm(), rec);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    player.PlayToEnd();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    played += 60;
    same = same && player.matches();
  }
  state.counters["x_real_time"] = wall > 0 ? played / wall : 0;
  state.counters["matches"] = same ? 1 : 0;
}

// The late phase of the render benchmark (rain mode from the phase-10 checkpoint), with
// or without a ghost flying beside the balloon.
void BM_RenderLatePhaseGhost(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::SdlApp app;
  eng::SdlAppOptions o;
  o.width = 540;
  o.height = 1170;
  o.hidden = o.offscreen = o.software = true;
  o.assetsDir = kAssets;
  std::string error;
  if (!app.Open(o, &error)) return state.SkipWithError(error.c_str());
  gametest::FakePlatform fake;
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, kAssets, 540, 1170);
  GameManagerScr& gm = *world->gm;
  eng::Scene& scene = *world->scene;
  app.SyncScreenSize(scene);
  scene.Frame(1.0f / 60);
  gm.isTutorial = false;
  gm.campaignMode = false;
  gm.normalGameMode = false;
  gm.start2 = static_cast<int>(gm.nextPhaseScore * 10);
  if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  replay::Ghost ghost(gm);
  const bool withGhost = state.range(0) != 0;
  auto restart = [&] {
    gm.PreLoad();
    gm.StartGame();
    for (int i = 0; i < 120; ++i) scene.Frame(1.0f / 60);
  };
  restart();
  std::vector<double> ms;
  int frames = 0;
  for (auto _ : state) {
    scene.Frame(1.0f / 60);
    if (++frames % 600 == 0) restart();
    if (withGhost) {
      // A path one unit to the side of the balloon: in view all the time.
      const eng::Vec3 b = gm.balloonTransform->position();
      ghost.SetPath({{b.x > 0 ? b.x - 1 : b.x + 1, b.y}, {b.x > 0 ? b.x - 1 : b.x + 1, b.y}});
      ghost.Follow(0.05f, true);
    }
    const auto t0 = std::chrono::steady_clock::now();
    app.Draw(scene, world->ui.get());
    app.Present();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(ms.size())))];
  }
}

BENCHMARK(BM_ReplayHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenderLatePhaseGhost)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
