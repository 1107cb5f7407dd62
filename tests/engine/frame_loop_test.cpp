// The frame loop: clocks, the frame-time cap, physics steps from the accumulator, and
// the order of Awake / Start / FixedUpdate / Update and the hooks.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>

#include "platform/engine/camera.h"
#include "platform/engine/scene.h"
#include "tests/engine/engine_fakes.h"

namespace {

using enginetest::FakePhysics;
using enginetest::Log;
using enginetest::Probe;

TEST(FrameClock, CapsScaledFrameTimeAndKeepsRealTime) {
  eng::Scene scene;
  scene.Awake();
  scene.Frame(2.0f);  // a stall
  const eng::Time& t = scene.time();
  // The 2 s frame is cut to a third of a second for game time only; unscaledDeltaTime and realtime
  // keep the full 2 s.
  EXPECT_FLOAT_EQ(t.deltaTime, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(t.unscaledDeltaTime, 2.0f);
  EXPECT_NEAR(t.time, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(t.realtime, 2.0, 1e-6);
  EXPECT_EQ(t.frameCount, 1u);

  // Below the cap only the scale counts: 0.1 s at half speed adds 0.05 s to the game time already
  // reached.
  scene.time().timeScale = 0.5f;
  scene.Frame(0.1f);
  EXPECT_FLOAT_EQ(scene.time().deltaTime, 0.05f);
  EXPECT_NEAR(scene.time().time, 1.0 / 3.0 + 0.05, 1e-6);
}

TEST(FrameClock, BadFrameTimeCountsAsZero) {
  eng::Scene scene;
  scene.Awake();
  scene.Frame(-1.0f);
  // A NaN added to a clock would stay there for good, so it has to be dropped before the sum. The
  // frame is still counted.
  scene.Frame(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(scene.time().time, 0.0);
  EXPECT_EQ(scene.time().realtime, 0.0);
  EXPECT_EQ(scene.time().frameCount, 2u);
}

TEST(FrameClock, StalledFrameRunsOnlyTheCappedSteps) {
  eng::Scene scene;
  // The scene takes ownership through the unique_ptr below; the raw pointer is kept only to read
  // the counters and is valid while the scene lives.
  auto* physics = new FakePhysics;
  scene.SetPhysics(std::unique_ptr<eng::PhysicsWorld>(physics));
  scene.Awake();
  scene.Frame(5.0f);
  // The 5 s are first capped, and 0.333 / 0.02 = 16.7 leaves 16 whole steps. Without the cap, 250
  // steps would run in one frame.
  EXPECT_EQ(physics->steps, 16);  // (1/3 s) / 0.02 s
}

struct StepCase {
  float dt;
  int frames;
  int expectedSteps;
};
std::ostream& operator<<(std::ostream& os, const StepCase& c) { return os << "dt " << c.dt << " x " << c.frames; }


class PhysicsSteps : public ::testing::TestWithParam<StepCase> {};

// Over one second of frames, whatever the frame rate, 50 physics steps of 0.02 s run.
TEST_P(PhysicsSteps, FollowTheAccumulator) {
  const StepCase c = GetParam();
  eng::Scene scene;
  auto* physics = new FakePhysics;
  scene.SetPhysics(std::unique_ptr<eng::PhysicsWorld>(physics));
  // With a null log the probe only counts its calls, which is all this test needs.
  auto* probe = scene.CreateNode("n")->addComponent<Probe>(nullptr, "p");
  scene.Awake();
  int maxPerFrame = 0;
  for (int i = 0; i < c.frames; ++i) {
    // The fake counts steps in total, so the steps of one frame are the difference around the
    // call.
    int before = physics->steps;
    scene.Frame(c.dt);
    maxPerFrame = std::max(maxPerFrame, physics->steps - before);
  }
  EXPECT_EQ(physics->steps, c.expectedSteps);
  EXPECT_EQ(probe->fixedUpdates, c.expectedSteps);
  EXPECT_FLOAT_EQ(physics->lastStep, 0.02f);
  // A frame never runs more steps than its time holds (plus one for the carry).
  EXPECT_LE(maxPerFrame, static_cast<int>(c.dt / 0.02f) + 1);
}

// Every case adds up to one second. The fiftieth step falls due right at its end, so rounding in
// the summed frame times must not lose it. At 0.05 s a frame holds two and a half steps, while at
// 1/144 s it takes almost three frames to fill one.
INSTANTIATE_TEST_SUITE_P(FrameRates, PhysicsSteps,
                         ::testing::Values(StepCase{1.0f / 60, 60, 50}, StepCase{1.0f / 50, 50, 50},
                                           StepCase{1.0f / 30, 30, 50}, StepCase{1.0f / 120, 120, 50},
                                           StepCase{0.05f, 20, 50}, StepCase{1.0f / 144, 144, 50}));

TEST(PhysicsStepsAt60, AlternateBetweenNoneAndOne) {
  eng::Scene scene;
  auto* physics = new FakePhysics;
  scene.SetPhysics(std::unique_ptr<eng::PhysicsWorld>(physics));
  scene.Awake();
  std::vector<int> perFrame;
  for (int i = 0; i < 12; ++i) {
    int before = physics->steps;
    scene.Frame(1.0f / 60);
    perFrame.push_back(physics->steps - before);
  }
  // A frame brings 16.7 ms and a step takes 20 ms. The first frame is too short; each of the next
  // five runs one step and leaves 3.3 ms less, from 13.3 down to 0. The seventh then starts empty
  // again, so the pattern repeats every six frames.
  EXPECT_EQ(perFrame, (std::vector<int>{0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}));
}

TEST(PhysicsSteps, NoneWhileTimeScaleIsZero) {
  eng::Scene scene;
  auto* physics = new FakePhysics;
  scene.SetPhysics(std::unique_ptr<eng::PhysicsWorld>(physics));
  auto* probe = scene.CreateNode("n")->addComponent<Probe>(nullptr, "p");
  scene.Awake();
  // 16.7 ms is just short of a step. If paused frames still added time, the very next one would
  // set off a step.
  scene.Frame(1.0f / 60);  // leaves some time in the accumulator
  scene.time().timeScale = 0;
  for (int i = 0; i < 120; ++i) scene.Frame(1.0f / 60);
  EXPECT_EQ(physics->steps, 0);
  EXPECT_EQ(probe->fixedUpdates, 0);
  // The first frame plus the 120 paused ones.
  EXPECT_EQ(probe->updates, 121);  // frames go on
  EXPECT_EQ(scene.time().deltaTime, 0.0f);
}

// During a step, deltaTime is the step and inFixedStep is set; both are restored after.
class StepClockProbe : public eng::Behaviour {
 public:
  void FixedUpdate() override {
    fixedDt = scene().time().deltaTime;
    fixedFlag = scene().time().inFixedStep;
  }
  void Update() override {
    updateDt = scene().time().deltaTime;
    updateFlag = scene().time().inFixedStep;
  }
  // Each starting value is the opposite of, or outside, what the test expects, so a callback that
  // never ran makes it fail.
  float fixedDt = -1, updateDt = -1;
  bool fixedFlag = false, updateFlag = true;
};

TEST(PhysicsSteps, StepClockDuringFixedUpdate) {
  eng::Scene scene;
  auto* probe = scene.CreateNode("n")->addComponent<StepClockProbe>();
  scene.Awake();
  // Holds two whole steps with 0.01 s left over. FixedUpdate must see 0.02 as its deltaTime, and
  // Update must see the frame's 0.05 again.
  scene.Frame(0.05f);
  EXPECT_FLOAT_EQ(probe->fixedDt, 0.02f);
  EXPECT_TRUE(probe->fixedFlag);
  EXPECT_FLOAT_EQ(probe->updateDt, 0.05f);
  EXPECT_FALSE(probe->updateFlag);
}

// Routine and delayed-call steps of the frame, logged for the order test.
class OrderProbe : public Probe {
 public:
  // The base class keeps its log pointer private, so this class stores its own. Registering the
  // method under a name is what lets InvokeRepeating refer to it by string.
  OrderProbe(Log* log) : Probe(log, "b"), log_(log) {
    RegisterMethod("Call", [this] { log_->push_back("invoke"); });
  }
  void Start() override {
    // The base version writes the "b.Start" entry that the order test looks for.
    Probe::Start();
    StartRoutine(Loop());
    // No delay and an interval far shorter than the frame, so the call is due in each frame; the
    // order test expects a single "invoke" per frame all the same.
    InvokeRepeating("Call", 0, 0.001f);
  }
  eng::Routine Loop() {
    for (;;) {
      // Waits before the first entry, so nothing is logged in the frame that starts the routine.
      co_await eng::NextFrame();
      log_->push_back("routine");
    }
  }

 private:
  Log* log_;
};

TEST(FrameOrder, StepsRunInTheFixedOrder) {
  // Declared before the scene and therefore destroyed after it, because the probe and the physics
  // fake in the scene hold pointers to it.
  Log log;
  eng::Scene scene;
  scene.SetPhysics(std::make_unique<FakePhysics>(&log));
  scene.CreateNode("n")->addComponent<OrderProbe>(&log);
  scene.onInput = [&](eng::Scene&) { log.push_back("input"); };
  scene.onRender = [&](eng::Scene&) { log.push_back("render"); };
  scene.Awake();
  // Exactly one physics step long, so the fixed-step entries appear once in each frame.
  scene.Frame(0.02f);
  scene.Frame(0.02f);
  // FixedUpdate comes before physics.Sync, so changes made there can reach the same step. Dispatch
  // follows the step and precedes Update, and routines run ahead of delayed calls.
  EXPECT_EQ(log, (Log{"physics.Register n", "b.Awake",
                      // first frame: the routine started in Start waits for the next frame
                      "b.Start", "input", "b.FixedUpdate", "physics.Sync", "physics.Step", "physics.Dispatch",
                      "b.Update", "invoke", "render",
                      // second frame
                      "input", "b.FixedUpdate", "physics.Sync", "physics.Step", "physics.Dispatch", "b.Update",
                      "routine", "invoke", "render"}));
}

TEST(LifeCycle, StartAfterEveryAwakeAndBeforeFirstUpdate) {
  Log log;
  eng::Scene scene;
  eng::Node* a = scene.CreateNode("a");
  a->addComponent<Probe>(&log, "a");
  scene.CreateNode("b", a)->addComponent<Probe>(&log, "b");
  EXPECT_TRUE(log.empty());  // nothing runs before the scene wakes
  scene.Awake();
  // Shorter than a physics step, which keeps FixedUpdate out of the expected log.
  scene.Frame(0.01f);
  EXPECT_EQ(log, (Log{"a.Awake", "b.Awake", "a.Start", "b.Start", "a.Update", "b.Update"}));
}

// A behaviour added by code during a frame: Awake at once, Start in the next frame,
// then its first Update (not in the frame it was added).
class Spawner : public eng::Behaviour {
 public:
  explicit Spawner(Log* log) : log_(log) {}
  void Update() override {
    // Spawns only once; otherwise every frame would add another node and more log entries.
    if (spawned) return;
    log_->push_back("spawn");
    spawned = scene().CreateNode("late")->addComponent<Probe>(log_, "late");
  }
  Probe* spawned = nullptr;

 private:
  Log* log_;
};

TEST(LifeCycle, BehaviourAddedDuringUpdate) {
  Log log;
  eng::Scene scene;
  scene.CreateNode("s")->addComponent<Spawner>(&log);
  scene.Awake();
  scene.Frame(0.001f);  // short frames: no physics step
  // "late.Awake" is logged from inside the spawning Update, but no Start or Update of the new node
  // follows in that frame.
  EXPECT_EQ(log, (Log{"spawn", "late.Awake"}));
  scene.Frame(0.001f);
  EXPECT_EQ(log, (Log{"spawn", "late.Awake", "late.Start", "late.Update"}));
}

TEST(LifeCycle, FrameWakesASceneThatWasNotWoken) {
  Log log;
  eng::Scene scene;
  scene.CreateNode("a")->addComponent<Probe>(&log, "a");
  // Frame is called without Awake, so it has to wake the scene first and still run Start and
  // Update in the same call.
  scene.Frame(0.01f);
  EXPECT_TRUE(scene.awake());
  EXPECT_EQ(log, (Log{"a.Awake", "a.Start", "a.Update"}));
}

TEST(LifeCycle, InactiveNodesGetNoStartOrUpdatesUntilActive) {
  Log log;
  eng::Scene scene;
  eng::Node* parent = scene.CreateNode("parent");
  auto* probe = scene.CreateNode("child", parent)->addComponent<Probe>(&log, "c");
  scene.Awake();
  // Only the parent is switched off; the child's own flag stays set, so activity has to be judged
  // through the ancestors.
  parent->setActive(false);
  for (int i = 0; i < 5; ++i) scene.Frame(0.02f);
  EXPECT_EQ(log, (Log{"c.Awake"}));
  EXPECT_EQ(probe->fixedUpdates, 0);

  parent->setActive(true);
  scene.Frame(0.02f);
  // Start was held back until now. The five frames spent inactive are not made up for: one
  // FixedUpdate runs, not six.
  EXPECT_EQ(log, (Log{"c.Awake", "c.Start", "c.FixedUpdate", "c.Update"}));

  probe->node().setActive(false);  // the node itself this time
  scene.Frame(0.02f);
  // Both counts stay at the single call from the frame before.
  EXPECT_EQ(probe->updates, 1);
  EXPECT_EQ(probe->fixedUpdates, 1);
}

TEST(LifeCycle, FirstCameraBecomesMain) {
  eng::Scene scene;
  EXPECT_EQ(scene.mainCamera(), nullptr);
  // The scene has not been woken, so the main camera is chosen when the component is added, and a
  // second camera does not replace it.
  auto* first = scene.CreateNode("cam1")->addComponent<eng::Camera>();
  scene.CreateNode("cam2")->addComponent<eng::Camera>();
  EXPECT_EQ(scene.mainCamera(), first);
}

}  // namespace
