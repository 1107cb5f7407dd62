// The verifiers of one process: a few threads, each taking the oldest waiting replay
// from the database, running the verifier program on it and writing its answer back.
// The server runs them beside its request threads (--verify-slots); `vaylo-server
// verify-worker` runs them alone, on any machine that reaches the database.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/replays/verifier_process.h"
#include "server/store/replay_store.h"

namespace vs {

struct VerifySettings {
  std::string program;  // vaylo-verify
  std::vector<std::string> args;  // e.g. --max-frames N
  VerifierLimits limits;
  int slots = 2;
  // A replay the verifier failed on (a crash, not a verdict) goes back to the queue this
  // many times before it is rejected.
  int attempts = 3;
  std::chrono::milliseconds poll{1000};  // how often the database is asked when nothing woke us
};

// How a verifier's run becomes a replay's status; nullopt: give it back to the queue.
std::optional<ReplayStatus> StatusOfRun(const VerifierRun& run, int attempts, int maxAttempts);

class VerifyWorkers {
 public:
  // `onChange` is called with the board key after a verified replay changed a board.
  VerifyWorkers(ReplayStore& store, VerifySettings settings, std::function<void(const std::string&)> onChange);
  ~VerifyWorkers();  // stops: running verifiers are killed, their replays wait for the next start
  VerifyWorkers(const VerifyWorkers&) = delete;
  VerifyWorkers& operator=(const VerifyWorkers&) = delete;

  // A replay was added: wake a free slot.
  void Poke();
  int running() const { return running_.load(); }
  // Answers written back by status, and replays given back to the queue (a verifier failed).
  struct Counts {
    std::atomic<std::uint64_t> verified{0}, rejected{0}, unverifiable{0}, retried{0};
  };
  const Counts& counts() const { return counts_; }

 private:
  void Loop();
  void VerifyOne(const ClaimedReplay& replay);

  ReplayStore& store_;
  VerifySettings settings_;
  std::function<void(const std::string&)> onChange_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  int pokes_ = 0;
  std::set<pid_t> children_;
  std::atomic<int> running_{0};
  Counts counts_;
  std::vector<std::thread> threads_;
};

}  // namespace vs
