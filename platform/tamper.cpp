// Tamper reports: keeps reports made before the game registered its reaction and hands
// every report to the reaction, without re-entering it when the reaction reports itself.
#include "platform/tamper.h"

#include <mutex>
#include <utility>
#include <vector>

namespace eng {

namespace {

// Reports kept before a handler exists are capped; the first ones say the most.
constexpr std::size_t kMaxPending = 64;

struct TamperState {
  std::mutex mutex;
  std::function<void(const std::string&)> handler;
  std::vector<std::string> pending;
  bool reported = false;
  std::string last;
};

TamperState& State() {
  static TamperState state;
  return state;
}

// Set while this thread runs the handler: a report from inside it is only recorded.
thread_local bool inHandler = false;

void Deliver(const std::function<void(const std::string&)>& handler, const std::string& what) {
  inHandler = true;
  try {
    handler(what);
  } catch (...) {
    inHandler = false;
    throw;
  }
  inHandler = false;
}

}  // namespace

void SetTamperHandler(std::function<void(const std::string& what)> handler) {
  std::vector<std::string> pending;
  std::function<void(const std::string&)> copy;
  {
    TamperState& s = State();
    std::lock_guard lock(s.mutex);
    s.handler = std::move(handler);
    if (!s.handler) return;
    pending.swap(s.pending);
    copy = s.handler;
  }
  if (inHandler) return;
  for (const std::string& what : pending) Deliver(copy, what);
}

void ReportTampering(const std::string& what) {
  std::function<void(const std::string&)> copy;
  {
    TamperState& s = State();
    std::lock_guard lock(s.mutex);
    s.reported = true;
    s.last = what;
    if (inHandler) return;
    if (!s.handler) {
      if (s.pending.size() < kMaxPending) s.pending.push_back(what);
      return;
    }
    copy = s.handler;
  }
  Deliver(copy, what);
}

bool TamperingReported() {
  TamperState& s = State();
  std::lock_guard lock(s.mutex);
  return s.reported;
}

std::string LastTamperReport() {
  TamperState& s = State();
  std::lock_guard lock(s.mutex);
  return s.last;
}

void ResetTamperState() {
  TamperState& s = State();
  std::lock_guard lock(s.mutex);
  s.handler = nullptr;
  s.pending.clear();
  s.reported = false;
  s.last.clear();
}

}  // namespace eng
