// Timed routines as C++20 coroutines. A routine is a function returning Routine that
// waits with co_await:
//   co_await WaitSeconds(0.01f);   // scaled time; ends at the first frame at or after the target
//   co_await WaitRealtime(2);      // real time; runs on while the time scale is 0
//   co_await NextFrame();          // the next frame
//   T v = co_await pending;        // a Pending<T>: an HTTP answer, a service callback
// Routines are started through Behaviour::StartRoutine, run at once up to their first
// wait, and are resumed by the engine after the frame updates (frame order step 4).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace eng {

struct Time;

// What a suspended routine waits for.
struct WaitCondition {
  enum class Kind { None, Scaled, Realtime, NextFrame, Ready };
  Kind kind = Kind::None;
  double until = 0;               // target time for Scaled / Realtime
  unsigned long afterFrame = 0;   // NextFrame: resume in a frame with a larger count
  std::function<bool()> ready;    // Ready: resume once this returns true
};

class Routine {
 public:
  struct promise_type {
    WaitCondition wait;
    const Time* time = nullptr;  // set by the scheduler before the first resume
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  // Gives up ownership of the frame (the scheduler takes it).
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

// Identifies a started routine; 0 is "none".
using RoutineHandle = std::uint64_t;

namespace detail {
double NowScaled(const Time* t);
double NowReal(const Time* t);
unsigned long FrameCount(const Time* t);
}  // namespace detail

struct WaitSeconds {
  float seconds;
  explicit WaitSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = {WaitCondition::Kind::Scaled, detail::NowScaled(p.time) + seconds, 0, {}};
  }
  void await_resume() const noexcept {}
};

struct WaitRealtime {
  float seconds;
  explicit WaitRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = {WaitCondition::Kind::Realtime, detail::NowReal(p.time) + seconds, 0, {}};
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = {WaitCondition::Kind::NextFrame, 0, detail::FrameCount(p.time), {}};
  }
  void await_resume() const noexcept {}
};

// A result that arrives later on the main thread (a web request, a service callback).
// Copies share one state: the producer keeps a copy and calls resolve(); a routine
// co_awaits another copy. Resolving twice keeps the first value.
template <class T>
class Pending {
 public:
  Pending() : state_(std::make_shared<State>()) {}
  bool ready() const { return state_->value.has_value(); }
  void resolve(T value) {
    if (!state_->value) state_->value.emplace(std::move(value));
  }
  const T& value() const { return *state_->value; }

  bool await_ready() const noexcept { return ready(); }
  void await_suspend(Routine::Handle h) const {
    auto s = state_;
    h.promise().wait = {WaitCondition::Kind::Ready, 0, 0, [s] { return s->value.has_value(); }};
  }
  T await_resume() const { return *state_->value; }

 private:
  struct State {
    std::optional<T> value;
  };
  std::shared_ptr<State> state_;
};

}  // namespace eng
