// Counters for the /metrics page in the Prometheus text format: requests by script and
// status, a latency histogram per script, submissions accepted and refused, cache hits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "server/board_view.h"
#include "server/submission_rules.h"

namespace vs {

// The scripts the server answers, for labels; Other covers every unknown path.
enum class Script {
  View, View2, View0, Check, Check2, Check0, Submit, Submit2, Submit0,
  Page, Health, Privacy, Terms, Metrics, Redirect,
  RunTicket, SubmitReplay, ReplayStatus, BoardList, DailyLow, DailyWinner, ReplayFile, Other,
};
inline constexpr int kScriptCount = static_cast<int>(Script::Other) + 1;
const char* ScriptLabel(Script s);

class Metrics {
 public:
  void Request(Script script, int status, double seconds);
  void Accepted(Board board, bool changed);
  void Refused(Refusal reason);

  // The page; `cache` gives the view cache's counters.
  std::string Render(const ViewCache& cache) const;

 private:
  static constexpr std::array<int, 12> kStatuses = {200, 202, 301, 400, 403, 404, 405, 413, 429, 500, 503, 0};
  static constexpr std::array<double, 12> kBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                      0.01,   0.025,   0.05,   0.1,   0.5,    2.5};
  struct PerScript {
    std::array<std::atomic<std::uint64_t>, kStatuses.size()> byStatus{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};
    std::atomic<std::uint64_t> microseconds{0};
  };
  std::array<PerScript, kScriptCount> scripts_{};
  std::array<std::array<std::atomic<std::uint64_t>, 2>, 3> accepted_{};  // [board][changed]
  std::array<std::atomic<std::uint64_t>, kRefusalCount> refused_{};
};

}  // namespace vs
