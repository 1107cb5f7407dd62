// One frame of a running game, headless: normal mode and rain mode, each started from a
// checkpoint in phase 10 and flown until the course ahead is full; normal mode again
// with every run recorded, and the recorder's own work in a frame alone. Each frame is
// timed interleaved with its baseline, a bare Box2D step of a copy of the same bodies
// (the balloon moved as the game moved it), so both see the same machine: the medians
// and 99th percentiles of both, and their ratios (goal: at most 3 times the baseline).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/box2d/box2d_world.h"
#include "platform/engine/scene.h"
#include "replay/build_info.h"
#include "replay/recorder.h"
#include "run/balloon.h"
#include "tests/game/fakes.h"
#include "world/game_setup.h"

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

// A bare Box2D world holding a copy of the game's bodies (shapes, sensors, activity).
struct BareWorld {
  std::unique_ptr<b2World> world = std::make_unique<b2World>(b2Vec2(0, 0));
  std::vector<std::pair<const b2Body*, b2Body*>> dynamic;  // game body -> copy
  size_t bodies = 0;

  explicit BareWorld(const b2World& game) {
    for (const b2Body* b = game.GetBodyList(); b; b = b->GetNext()) {
      b2BodyDef def;
      def.type = b->GetType();
      def.position = b->GetPosition();
      def.angle = b->GetAngle();
      def.fixedRotation = b->IsFixedRotation();
      def.allowSleep = b->IsSleepingAllowed();
      def.enabled = b->IsEnabled();
      b2Body* copy = world->CreateBody(&def);
      for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        b2FixtureDef fd;
        fd.shape = f->GetShape();
        fd.isSensor = f->IsSensor();
        fd.density = f->GetDensity();
        copy->CreateFixture(&fd);
      }
      if (def.type != b2_staticBody) dynamic.emplace_back(b, copy);
      ++bodies;
    }
    world->Step(0.02f, 8, 3);  // the first step finds every pair; the game's did that long ago
  }
  // The moving bodies where the game has them now, then one step.
  void Step() {
    for (auto [from, to] : dynamic) {
      to->SetTransform(from->GetPosition(), from->GetAngle());
      to->SetLinearVelocity(from->GetLinearVelocity());
    }
    world->Step(0.02f, 8, 3);
  }
};

// Frames measured per run before it is started again, so the run stays in phase 10.
constexpr int kFramesPerRun = 600;
// The baseline's copy is taken again this often, so it keeps up with the course.
constexpr int kFramesPerCopy = 60;

double Us(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

double Pct(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

void RunFrames(benchmark::State& state, bool normal, bool recorded = false) {
  RunningGame game(normal, recorded);
  eng::Scene& scene = *game.world->scene;
  auto* physics = dynamic_cast<eng::Box2DWorld*>(scene.physics());
  if (!physics) {
    state.SkipWithError("the scene has no Box2D world");
    return;
  }
  auto bare = std::make_unique<BareWorld>(physics->box2d());
  std::vector<double> frame, base;
  int frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.Frame(1.0f / 60);
    auto t1 = std::chrono::steady_clock::now();
    bare->Step();
    auto t2 = std::chrono::steady_clock::now();
    frame.push_back(Us(t0, t1));
    base.push_back(Us(t1, t2));
    if (++frames % kFramesPerRun == 0) {
      state.PauseTiming();
      game.Restart();
      // A recorded run starts in a physics world of its own: the old one is gone.
      physics = dynamic_cast<eng::Box2DWorld*>(scene.physics());
      bare = std::make_unique<BareWorld>(physics->box2d());
      state.ResumeTiming();
    } else if (frames % kFramesPerCopy == 0) {
      state.PauseTiming();
      bare = std::make_unique<BareWorld>(physics->box2d());
      state.ResumeTiming();
    }
  }
  if (frame.empty()) return;
  state.counters["median_us"] = Pct(frame, 0.5);
  state.counters["p99_us"] = Pct(frame, 0.99);
  state.counters["box2d_median_us"] = Pct(base, 0.5);
  state.counters["box2d_p99_us"] = Pct(base, 0.99);
  state.counters["ratio_median"] = Pct(frame, 0.5) / Pct(base, 0.5);
  state.counters["ratio_p99"] = Pct(frame, 0.99) / Pct(base, 0.99);
  state.counters["bodies"] = static_cast<double>(bare->bodies);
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

BENCHMARK(BM_NormalModeFrame)->Iterations(6000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RainModeFrame)->Iterations(6000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NormalModeFrameRecorded)->Iterations(6000)->Unit(benchmark::kMicrosecond);
// Fewer frames than a recording holds, so it records all along.
BENCHMARK(BM_RecorderFrame)->Unit(benchmark::kNanosecond)->Iterations(500000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
