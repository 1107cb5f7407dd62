// Delayed and repeating calls by method name: when they fire, cancelling, and names
// that no behaviour registered.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/engine/scene.h"

namespace {

// Records the frame of every call of its "Fire" method.
class Caller : public eng::Behaviour {
 public:
  // Invoke finds methods by these names, so they are registered in the constructor, before a test
  // can ask for them. "StopFiring" cancels itself while its own call is running.
  Caller() {
    RegisterMethod("Fire", [this] { fired.push_back(scene().time().frameCount); });
    RegisterMethod("StopFiring", [this] {
      fired.push_back(scene().time().frameCount);
      CancelInvoke("StopFiring");
    });
  }
  std::vector<unsigned long> fired;
};

class InvokeTest : public ::testing::Test {
 protected:
  // Waking runs no frame, so frameCount is still 0 when a test begins and the expected numbers
  // count frames from there.
  InvokeTest() {
    caller = scene.CreateNode("caller")->addComponent<Caller>();
    scene.Awake();
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) scene.Frame(dt);
  }
  eng::Scene scene;
  Caller* caller;
};

struct DelayCase {
  float delay;
  float dt;
  unsigned long framesLater;
};
std::ostream& operator<<(std::ostream& os, const DelayCase& c) { return os << "delay " << c.delay << " s at dt " << c.dt; }


class InvokeDelay : public InvokeTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(InvokeDelay, FiresOnceOnTheFirstFrameAtOrAfterTheDelay) {
  const DelayCase c = GetParam();
  // Warm-up frames make the start time differ from 0, so the delay must count from the Invoke
  // call: with 0.1 s at dt 0.02 it is booked at frame 3 and fires in frame 8.
  Frames(3, c.dt);
  unsigned long start = scene.time().frameCount;
  caller->Invoke("Fire", c.delay);
  EXPECT_TRUE(caller->IsInvoking("Fire"));
  // The 20 extra frames would show a second call if the entry were not removed after firing.
  Frames(static_cast<int>(c.framesLater) + 20, c.dt);
  EXPECT_EQ(caller->fired, std::vector<unsigned long>{start + c.framesLater});
  EXPECT_FALSE(caller->IsInvoking("Fire"));
}

// The frame count is delay / dt, as in 0.2 s * 60 = 12, but a delay of 0 still waits for the next
// frame instead of firing inside Invoke.
INSTANTIATE_TEST_SUITE_P(Delays, InvokeDelay,
                         ::testing::Values(DelayCase{0.2f, 1.0f / 60, 12}, DelayCase{0.1f, 0.02f, 5},
                                           DelayCase{0.0f, 1.0f / 60, 1}, DelayCase{1.0f, 0.25f, 4}));

TEST_F(InvokeTest, RepeatingFiresAfterTheDelayThenEveryPeriod) {
  caller->InvokeRepeating("Fire", 10, 20);
  // At 0.25 s a frame, the 10 s delay ends in frame 40 and each 20 s period adds 80 frames. The
  // run stops at frame 210, before the call due in frame 280.
  Frames(40 + 80 + 80 + 10, 0.25f);  // 52.5 s
  EXPECT_EQ(caller->fired, (std::vector<unsigned long>{40, 120, 200}));
  EXPECT_TRUE(caller->IsInvoking("Fire"));
}

TEST_F(InvokeTest, CancelStopsPendingAndRepeatingCalls) {
  caller->InvokeRepeating("Fire", 0.5f, 0.5f);
  Frames(3, 0.25f);  // fired once at 0.5 s
  caller->CancelInvoke("Fire");
  EXPECT_FALSE(caller->IsInvoking("Fire"));
  Frames(10, 0.25f);
  EXPECT_EQ(caller->fired, std::vector<unsigned long>{2});
}

TEST_F(InvokeTest, RepeatingCallCanCancelItself) {
  caller->InvokeRepeating("StopFiring", 0.25f, 0.25f);
  Frames(10, 0.25f);
  EXPECT_EQ(caller->fired, std::vector<unsigned long>{1});
  EXPECT_FALSE(caller->IsInvoking("StopFiring"));
}

// All three calls are due in frame 1. The other behaviour has the same method name and the same
// caller has another name, so a cancel matching only one of the two would lose a call.
TEST_F(InvokeTest, CancelOnlyTouchesThatBehaviourAndName) {
  auto* second = scene.CreateNode("second")->addComponent<Caller>();
  caller->Invoke("Fire", 0.25f);
  second->Invoke("Fire", 0.25f);
  caller->Invoke("StopFiring", 0.25f);
  caller->CancelInvoke("Fire");
  Frames(2, 0.25f);
  EXPECT_EQ(caller->fired, std::vector<unsigned long>{1});  // StopFiring only
  EXPECT_EQ(second->fired, std::vector<unsigned long>{1});
}

TEST_F(InvokeTest, ScaledTimeZeroHoldsCalls) {
  caller->Invoke("Fire", 0.1f);
  scene.time().timeScale = 0;
  // These 60 frames raise frameCount but add no scaled time, so the whole 0.1 s is still to come:
  // 6 more frames, hence frame 66.
  Frames(60, 1.0f / 60);
  EXPECT_TRUE(caller->fired.empty());
  scene.time().timeScale = 1;
  Frames(6, 1.0f / 60);
  EXPECT_EQ(caller->fired, std::vector<unsigned long>{66});
}

TEST_F(InvokeTest, UnknownMethodIsIgnored) {
  caller->Invoke("NoSuchMethod", 0);
  caller->InvokeRepeating("AlsoMissing", 0, 0.1f);
  EXPECT_NO_THROW(Frames(3, 0.1f));
  EXPECT_FALSE(caller->IsInvoking("AlsoMissing"));
  // CallMethod reports by its result whether the name was registered, whereas Invoke drops an
  // unknown name silently.
  EXPECT_FALSE(caller->CallMethod("NoSuchMethod"));
  EXPECT_TRUE(caller->CallMethod("Fire"));
}

}  // namespace
