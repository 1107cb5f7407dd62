// Cost of one headless engine frame: 100 behaviours updating, 50 static colliders in
// the physics world, 10 routines waiting 0.01 s in a loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "platform/engine/scene.h"
#include "platform/physics.h"

namespace {

// A little work per frame, like a pooled obstacle sliding to and fro.
class Mover : public eng::Behaviour {
 public:
  void Update() override {
    phase += scene().time().deltaTime;
    eng::Vec3 p = node().localPosition();
    node().setLocalPosition({std::sin(phase) * 2.0f, p.y, p.z});
  }
  float phase = 0;
};

class Ticker : public eng::Behaviour {
 public:
  eng::Routine Loop() {
    for (;;) {
      co_await eng::WaitSeconds(0.01f);
      ++ticks;
    }
  }
  long ticks = 0;
};

void BM_EngineFrame(benchmark::State& state) {
  eng::Scene scene;
  scene.SetPhysics(eng::CreateBox2DWorld());
  for (int i = 0; i < 100; ++i) {
    eng::Node* n = scene.CreateNode("mover");
    n->setLocalPosition({0, static_cast<float>(i), 0});
    auto* m = n->addComponent<Mover>();
    m->phase = static_cast<float>(i) * 0.1f;
  }
  for (int i = 0; i < 50; ++i) {
    eng::Node* n = scene.CreateNode("obstacle");
    n->setLocalPosition({static_cast<float>(i % 5) - 2.0f, static_cast<float>(i) * 1.5f, 0});
    auto* c = n->addComponent<eng::Collider>();
    c->size = {1.0f, 0.5f};
    c->tag = "Obstacle";
  }
  eng::Node* tickers = scene.CreateNode("tickers");
  auto* ticker = tickers->addComponent<Ticker>();
  scene.Awake();
  for (int i = 0; i < 10; ++i) ticker->StartRoutine(ticker->Loop());
  for (int i = 0; i < 60; ++i) scene.Frame(1.0f / 60);  // warm up: starts, first steps

  for (auto _ : state) {
    scene.Frame(1.0f / 60);
  }
  benchmark::DoNotOptimize(ticker->ticks);
  state.counters["routines"] = static_cast<double>(scene.runningRoutines());
}
BENCHMARK(BM_EngineFrame);

}  // namespace
