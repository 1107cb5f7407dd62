// The verifier threads and what a verifier's answer means for a replay.
#include "server/replays/verify_workers.h"

#include <signal.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>
#include <optional>

namespace vs {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Drops the word and the one character after it: "invalid bad header" gives "bad header", and
// "invalid" alone gives "". The caller has already checked that the line starts with the word.
std::string After(const std::string& line, const char* word) {
  const std::size_t n = std::strlen(word);
  return line.size() > n + 1 ? line.substr(n + 1) : "";
}

}  // namespace

// Returns nothing when the replay should be tried again. Exit code and first word must agree to
// count as a verdict; a line that contradicts its code is treated as a failed run.
std::optional<ReplayStatus> StatusOfRun(const VerifierRun& run, int attempts, int maxAttempts) {
  using End = VerifierRun::End;
  // Running over a limit is final at once, without using up the remaining attempts.
  if (run.end == End::OverLimit) return ReplayStatus{"rejected", run.detail};
  if (run.end == End::Answered) {
    const std::string& l = run.line;
    if (run.exitCode == 0 && l.rfind("verified", 0) == 0) return ReplayStatus{"verified", ""};
    // A mismatch keeps its whole line as the reason, while the two verdicts below lose their
    // leading word.
    if (run.exitCode == 1 && l.rfind("mismatch", 0) == 0) return ReplayStatus{"rejected", l};
    if (run.exitCode == 2 && l.rfind("invalid", 0) == 0) return ReplayStatus{"rejected", After(l, "invalid")};
    if (run.exitCode == 3 && l.rfind("unverifiable", 0) == 0)
      return ReplayStatus{"unverifiable", After(l, "unverifiable")};
  }
  // With maxAttempts 3, a failure at attempts 2 goes back to the queue and one at 3 is rejected,
  // so a replay that keeps breaking the verifier does not circulate for ever.
  if (attempts < maxAttempts) return std::nullopt;
  return ReplayStatus{"rejected", "the verifier failed on it " + std::to_string(attempts) +
                                      " times: " + (run.detail.empty() ? run.line : run.detail)};
}

VerifyWorkers::VerifyWorkers(ReplayStore& store, VerifySettings settings,
                             std::function<void(const std::string&)> onChange)
    : store_(store), settings_(std::move(settings)), onChange_(std::move(onChange)) {
  for (int i = 0; i < settings_.slots; ++i) threads_.emplace_back([this] { Loop(); });
}

// The running verifiers are killed first, otherwise join() would wait until they finished or ran
// out of time.
VerifyWorkers::~VerifyWorkers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    for (pid_t p : children_) kill(p, SIGKILL);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void VerifyWorkers::Poke() {
  {
    std::lock_guard lock(mutex_);
    // Counted, not just signalled, so a poke that comes while no thread is waiting still cuts the
    // next wait short.
    ++pokes_;
  }
  wake_.notify_one();
}

void VerifyWorkers::Loop() {
  // A claim older than this belongs to a verifier that died with its process.
  const std::int64_t staleMs = (static_cast<std::int64_t>(settings_.limits.wallSeconds) * 2 + 10) * 1000;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    std::optional<ClaimedReplay> replay;
    try {
      const std::int64_t now = NowMs();
      // If this throws, `replay` stays empty and the thread waits as it does for an empty queue,
      // which spaces out the retries.
      replay = store_.Claim(now, now - staleMs);
    } catch (const std::exception& e) {
      spdlog::warn("verifier: cannot take a replay: {}", e.what());
    }
    if (replay) {
      VerifyOne(*replay);
      // The next claim follows at once; the thread sleeps only when nothing was handed out.
      continue;
    }
    std::unique_lock lock(mutex_);
    // The time limit matters too: replays added by other processes, and claims gone stale, send no
    // poke here.
    wake_.wait_for(lock, settings_.poll, [this] { return stop_ || pokes_ > 0; });
    if (pokes_ > 0) --pokes_;
  }
}

void VerifyWorkers::VerifyOne(const ClaimedReplay& replay) {
  running_.fetch_add(1);
  // Stays -1 when the verifier could not be started; erasing it below then removes nothing.
  pid_t child = -1;
  const VerifierRun run =
      RunVerifier(settings_.program, settings_.args, replay.bytes, settings_.limits, [this, &child](pid_t p) {
        std::lock_guard lock(mutex_);
        child = p;
        children_.insert(p);
        // The stop may have come before this pid was in children_, and the destructor's loop then
        // missed it.
        if (stop_) kill(p, SIGKILL);
      });
  bool stopping;
  {
    std::lock_guard lock(mutex_);
    children_.erase(child);
    stopping = stop_;
  }
  running_.fetch_sub(1);
  try {
    // Comes before the result is judged, as a run killed by our stop would otherwise look like a
    // failure of the replay.
    if (stopping) {
      // Killed by our own stop: the replay waits for the next verifier.
      store_.Release(replay.id);
      return;
    }
    std::optional<ReplayStatus> status = StatusOfRun(run, replay.attempts, settings_.attempts);
    if (!status) {
      spdlog::warn("verifier: replay {}: {}; it waits for another try", replay.id, run.detail);
      counts_.retried.fetch_add(1, std::memory_order_relaxed);
      store_.Release(replay.id);
      return;
    }
    if (run.end != VerifierRun::End::Answered) spdlog::warn("verifier: replay {}: {}", replay.id, run.detail);
    // Counted and announced only after Finish succeeds, so an answer that could not be written is
    // not reported as given.
    const bool changed = store_.Finish(replay, *status, NowMs());
    (status->status == "verified"   ? counts_.verified
     : status->status == "rejected" ? counts_.rejected
                                    : counts_.unverifiable)
        .fetch_add(1, std::memory_order_relaxed);
    spdlog::info("verifier: replay {} ({} board) {}{}{}", replay.id, replay.board, status->status,
                 status->reason.empty() ? "" : ": ", status->reason);
    if (changed && onChange_) onChange_(replay.board);
  } catch (const std::exception& e) {
    // The claim stays; it is taken again once it is stale.
    spdlog::warn("verifier: cannot write the answer for replay {}: {}", replay.id, e.what());
  }
}

}  // namespace vs
