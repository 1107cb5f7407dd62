// Timed routines: when waits end (scaled, real time, next frame, pending results),
// starting and stopping, and errors escaping a routine.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/scene.h"
#include "tests/engine/engine_fakes.h"

namespace {

using enginetest::Log;

class Host : public eng::Behaviour {};

// A scene with one woken host behaviour, stepped at a fixed frame time.
class RoutineTest : public ::testing::Test {
 protected:
  RoutineTest() {
    host = scene.CreateNode("host")->addComponent<Host>();
    other = scene.CreateNode("other")->addComponent<Host>();
    scene.Awake();
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) scene.Frame(dt);
  }
  // Flags that routines still running at the end write into when the scene destroys
  // them: declared before the scene so that they outlive it.
  bool otherDestroyed = false;
  int otherTicks = 0;
  eng::Scene scene;
  Host* host;
  Host* other;
};

// Sets *flag when destroyed: shows that a routine's frame (and its locals) went away.
struct Sentinel {
  bool* flag;
  ~Sentinel() { *flag = true; }
};

eng::Routine WaitScaled(float seconds, const eng::Scene* scene, unsigned long* resumedAt) {
  co_await eng::WaitSeconds(seconds);
  *resumedAt = scene->time().frameCount;
}

eng::Routine WaitReal(float seconds, const eng::Scene* scene, unsigned long* resumedAt) {
  co_await eng::WaitRealtime(seconds);
  *resumedAt = scene->time().frameCount;
}

struct WaitCase {
  float wait;
  float dt;
  int warmupFrames;  // frames before the routine starts (engine time is then not 0)
  unsigned long framesLater;
};
std::ostream& operator<<(std::ostream& os, const WaitCase& c) { return os << "wait " << c.wait << " s at dt " << c.dt << " after " << c.warmupFrames << " frames"; }


class ScaledWait : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

// A wait ends on the first frame whose time reaches its end, never a frame late.
TEST_P(ScaledWait, EndsOnTheFirstFrameAtOrAfterItsEnd) {
  const WaitCase c = GetParam();
  Frames(c.warmupFrames, c.dt);
  unsigned long start = scene.time().frameCount, resumed = 0;
  host->StartRoutine(WaitScaled(c.wait, &scene, &resumed));
  Frames(static_cast<int>(c.framesLater) - 1, c.dt);
  EXPECT_EQ(resumed, 0u) << "ended early";
  Frames(1, c.dt);
  EXPECT_EQ(resumed, start + c.framesLater);
  EXPECT_EQ(scene.runningRoutines(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, ScaledWait,
                         ::testing::Values(WaitCase{0.01f, 1.0f / 60, 0, 1}, WaitCase{0.01f, 1.0f / 60, 5000, 1},
                                           WaitCase{0.5f, 1.0f / 60, 0, 30}, WaitCase{0.5f, 1.0f / 60, 3000, 30},
                                           WaitCase{0.1f, 0.02f, 0, 5}, WaitCase{0.1f, 0.02f, 777, 5},
                                           WaitCase{1.0f, 1.0f / 30, 10, 30}, WaitCase{0.03f, 0.02f, 0, 2}));

TEST_F(RoutineTest, TimeScaleZeroStopsScaledWaitsButNotRealTimeWaits) {
  unsigned long scaled = 0, real = 0;
  scene.time().timeScale = 0;
  unsigned long start = scene.time().frameCount;
  host->StartRoutine(WaitScaled(0.01f, &scene, &scaled));
  host->StartRoutine(WaitReal(0.5f, &scene, &real));
  Frames(29);
  EXPECT_EQ(real, 0u);
  Frames(1);
  EXPECT_EQ(real, start + 30);
  Frames(200);
  EXPECT_EQ(scaled, 0u);
  scene.time().timeScale = 1;
  Frames(1);
  EXPECT_EQ(scaled, start + 231);
}

// Ways the scaled clock parts from the real one before a real-time wait begins.
struct ClockGap {
  const char* name;
  float timeScale;  // during the warm-up
  int frames;
  float dt;
};
std::ostream& operator<<(std::ostream& os, const ClockGap& c) { return os << c.name; }

class RealTimeWait : public RoutineTest, public ::testing::WithParamInterface<ClockGap> {};

// A real-time wait lasts its time in real seconds, whatever scaled time did before.
TEST_P(RealTimeWait, LastsItsTimeAfterTheClocksHaveParted) {
  const ClockGap& c = GetParam();
  scene.time().timeScale = c.timeScale;
  Frames(c.frames, c.dt);
  scene.time().timeScale = 1;
  ASSERT_GT(std::abs(scene.time().realtime - scene.time().time), 0.2) << "the clocks still agree";
  unsigned long start = scene.time().frameCount, real = 0;
  host->StartRoutine(WaitReal(0.5f, &scene, &real));
  Frames(29);
  EXPECT_EQ(real, 0u) << "ended early";
  Frames(1);
  EXPECT_EQ(real, start + 30);
}

INSTANTIATE_TEST_SUITE_P(Gaps, RealTimeWait,
                         ::testing::Values(ClockGap{"a second at time scale 0", 0, 60, 1.0f / 60},
                                           ClockGap{"a stalled frame capped in scaled time", 1, 1, 2.0f},
                                           ClockGap{"a second at double speed", 2, 60, 1.0f / 60}),
                         [](const auto& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

eng::Routine Steps(Log* log) {
  log->push_back("first");
  co_await eng::NextFrame();
  log->push_back("second");
  co_await eng::NextFrame();
  log->push_back("third");
}

TEST_F(RoutineTest, RunsAtOnceToItsFirstWait) {
  Log log;
  host->StartRoutine(Steps(&log));
  EXPECT_EQ(log, Log{"first"});
  EXPECT_EQ(scene.runningRoutines(), 1u);
  Frames(1);
  EXPECT_EQ(log, (Log{"first", "second"}));
  Frames(1);
  EXPECT_EQ(log, (Log{"first", "second", "third"}));
  EXPECT_EQ(scene.runningRoutines(), 0u);  // a finished routine is removed
}

eng::Routine Forever(bool* destroyed, int* ticks) {
  Sentinel s{destroyed};
  for (;;) {
    co_await eng::NextFrame();
    ++*ticks;
  }
}

TEST_F(RoutineTest, StoppedRoutineIsDestroyedAtOnce) {
  bool destroyed = false;
  int ticks = 0;
  eng::RoutineHandle h = host->StartRoutine(Forever(&destroyed, &ticks));
  Frames(3);
  EXPECT_EQ(ticks, 3);
  host->StopRoutine(h);
  EXPECT_TRUE(destroyed);
  Frames(3);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(scene.runningRoutines(), 0u);
  host->StopRoutine(h);  // stopping twice, or an unknown handle, is harmless
  host->StopRoutine(12345);
}

// Stops itself after `runs` resumes, either by its handle or through its owner.
eng::Routine StopsItself(Host* owner, const eng::RoutineHandle* self, bool byHandle, bool* destroyed, int* after) {
  Sentinel s{destroyed};
  co_await eng::NextFrame();
  if (byHandle)
    owner->StopRoutine(*self);
  else
    owner->StopAllRoutines();
  ++*after;  // the rest of this resume still runs
  co_await eng::NextFrame();
  ++*after;  // never reached
}

class StopSelf : public RoutineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StopSelf, FromInside) {
  bool destroyed = false;
  int after = 0;
  eng::RoutineHandle self = 0;
  self = host->StartRoutine(StopsItself(host, &self, GetParam(), &destroyed, &after));
  Frames(1);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(scene.runningRoutines(), 0u);
  Frames(2);
  EXPECT_EQ(after, 1);
}

INSTANTIATE_TEST_SUITE_P(ByHandleOrOwner, StopSelf, ::testing::Bool());

TEST_F(RoutineTest, StoppingABehavioursRoutinesLeavesOthersRunning) {
  bool hostDestroyed = false;
  int hostTicks = 0;
  host->StartRoutine(Forever(&hostDestroyed, &hostTicks));
  other->StartRoutine(Forever(&otherDestroyed, &otherTicks));
  Frames(2);
  host->StopAllRoutines();
  Frames(2);
  EXPECT_TRUE(hostDestroyed);
  EXPECT_FALSE(otherDestroyed);
  EXPECT_EQ(hostTicks, 2);
  EXPECT_EQ(otherTicks, 4);
  EXPECT_EQ(scene.runningRoutines(), 1u);
}

eng::Routine Stopper(Host* owner, const eng::RoutineHandle* victim) {
  co_await eng::NextFrame();
  owner->StopRoutine(*victim);
}

// A routine that stops one due later in the same pass: the victim does not run again.
TEST_F(RoutineTest, StoppingARoutineDueLaterInThePass) {
  bool destroyed = false;
  int ticks = 0;
  eng::RoutineHandle victim = 0;
  host->StartRoutine(Stopper(host, &victim));
  victim = other->StartRoutine(Forever(&destroyed, &ticks));
  Frames(2);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(scene.runningRoutines(), 0u);
}

eng::Routine Child(Log* log) {
  log->push_back("child starts");
  co_await eng::WaitSeconds(0);  // over at once: must still wait for the next pass
  log->push_back("child resumes");
}

eng::Routine Parent(Host* owner, Log* log) {
  co_await eng::NextFrame();
  owner->StartRoutine(Child(log));
  log->push_back("parent goes on");
}

TEST_F(RoutineTest, RoutineStartedDuringThePassIsNotResumedInIt) {
  Log log;
  host->StartRoutine(Parent(host, &log));
  Frames(1);
  EXPECT_EQ(log, (Log{"child starts", "parent goes on"}));
  Frames(1);
  EXPECT_EQ(log, (Log{"child starts", "parent goes on", "child resumes"}));
}

eng::Routine AwaitValue(eng::Pending<int> pending, int* got, const eng::Scene* scene, unsigned long* at) {
  *got = co_await pending;
  *at = scene->time().frameCount;
}

TEST_F(RoutineTest, PendingResumesWithTheValueOnceResolved) {
  eng::Pending<int> pending;
  int got = 0;
  unsigned long at = 0;
  host->StartRoutine(AwaitValue(pending, &got, &scene, &at));
  Frames(10);
  EXPECT_EQ(got, 0);
  pending.resolve(42);
  pending.resolve(7);  // the first value stays
  EXPECT_EQ(got, 0);   // resumed by the frame, not by resolve()
  Frames(1);
  EXPECT_EQ(got, 42);
  EXPECT_EQ(at, scene.time().frameCount);
}

TEST_F(RoutineTest, PendingAlreadyResolvedDoesNotWait) {
  eng::Pending<int> pending;
  pending.resolve(5);
  int got = 0;
  unsigned long at = 0;
  host->StartRoutine(AwaitValue(pending, &got, &scene, &at));
  EXPECT_EQ(got, 5);
  EXPECT_EQ(scene.runningRoutines(), 0u);
}

eng::Routine Throws(bool atOnce) {
  if (!atOnce) co_await eng::NextFrame();
  throw std::runtime_error("boom");
}

TEST_F(RoutineTest, ErrorsReachWhoeverResumedTheRoutine) {
  EXPECT_THROW(host->StartRoutine(Throws(true)), std::runtime_error);
  EXPECT_EQ(scene.runningRoutines(), 0u);

  host->StartRoutine(Throws(false));
  EXPECT_THROW(scene.Frame(1.0f / 60), std::runtime_error);
  EXPECT_EQ(scene.runningRoutines(), 0u);
  EXPECT_NO_THROW(Frames(2));  // the scene goes on
}

TEST(RoutineLifetime, SceneDestroysSuspendedRoutines) {
  bool destroyed = false;
  int ticks = 0;
  {
    eng::Scene scene;
    auto* host = scene.CreateNode("host")->addComponent<Host>();
    scene.Awake();
    host->StartRoutine(Forever(&destroyed, &ticks));
    scene.Frame(0.01f);
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace
