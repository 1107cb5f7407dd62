// Metrics counting with relaxed atomics and the text rendering.
#include "server/metrics.h"

#include <cstdio>

namespace vs {

// The enumerator's value is the index into the table, so the labels must stand in the order of
// Script. An enumerator added without its label at the same place shifts the labels after it.
const char* ScriptLabel(Script s) {
  static const char* const kLabels[] = {
      "GetLeaderboard.php", "GetLeaderboard2.php", "GetLeaderboard0.php", "GetLowScore.php",
      "GetLowScore2.php",   "GetLowScore0.php",    "SetScore.php",        "SetScore2.php",
      "SetScore0.php",      "page",                "health",              "privacy.html",
      "terms.html",         "metrics",             "redirect",            "RunTicket.php",
      "SubmitReplay.php",   "ReplayStatus.php",    "Board.php",           "GetDailyLowScore.php",
      "GetDailyWinner.php", "replay",              "other"};
  return kLabels[static_cast<int>(s)];
}

// Makes three separate relaxed additions, so a Render running at the same moment may see the
// status counted but not yet the time. Nothing is lost by that: the next rendering shows both.
void Metrics::Request(Script script, int status, double seconds) {
  PerScript& p = scripts_[static_cast<int>(script)];
  // A status not in the list falls to the last slot, which the loop leaves out because its 0
  // stands for "other". So 404 is counted at index 5 and 418 at index 11.
  std::size_t si = kStatuses.size() - 1;
  for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i)
    if (kStatuses[i] == status) si = i;
  p.byStatus[si].fetch_add(1, std::memory_order_relaxed);
  // Starts at the extra slot past the last bound, which takes whatever is slower than 2.5 s.
  // Otherwise the first bound not below the time wins: 0.003 s goes to index 5 (0.005). A request
  // is counted in one slot only; Render does the adding up.
  std::size_t bi = kBuckets.size();
  for (std::size_t i = 0; i < kBuckets.size(); ++i)
    if (seconds <= kBuckets[i]) {
      bi = i;
      break;
    }
  p.buckets[bi].fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds so that an integer counter can hold it: 0.25 s adds
  // 250000. A fraction of a microsecond is dropped.
  p.microseconds.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

// The second index is 1 when the best was raised and 0 when it was kept; Render reads the pair in
// the same order.
void Metrics::Accepted(Board board, bool changed) {
  accepted_[static_cast<int>(board)][changed ? 1 : 0].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::Refused(Refusal reason) { refused_[static_cast<int>(reason)].fetch_add(1, std::memory_order_relaxed); }

// Takes no lock and loads the counters one by one, so figures on one page may be some requests
// apart.
std::string Metrics::Render(const ViewCache& cache) const {
  std::string out;
  char line[256];
  // A line is cut at 255 characters, its newline included in the loss, so a longer format or label
  // needs a larger buffer.
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof line, fmt, args...);
    out += line;
  };
  out += "# HELP vaylo_requests_total Requests answered, by script and status.\n";
  out += "# TYPE vaylo_requests_total counter\n";
  for (int s = 0; s < kScriptCount; ++s)
    for (std::size_t i = 0; i < kStatuses.size(); ++i) {
      auto n = scripts_[static_cast<std::size_t>(s)].byStatus[i].load(std::memory_order_relaxed);
      // Pairs that never occurred are left out, otherwise the page would carry 23 times 12 lines,
      // nearly all zero.
      if (n == 0) continue;
      std::string status = kStatuses[i] ? std::to_string(kStatuses[i]) : "other";
      add("vaylo_requests_total{script=\"%s\",status=\"%s\"} %llu\n", ScriptLabel(static_cast<Script>(s)),
          status.c_str(), static_cast<unsigned long long>(n));
    }
  out += "# HELP vaylo_request_duration_seconds Time from routing to the response, by script.\n";
  out += "# TYPE vaylo_request_duration_seconds histogram\n";
  for (int s = 0; s < kScriptCount; ++s) {
    const PerScript& p = scripts_[static_cast<std::size_t>(s)];
    // The total is summed from the buckets rather than counted apart, so the +Inf bucket and the
    // _count line below print the same number.
    std::uint64_t total = 0;
    for (auto& b : p.buckets) total += b.load(std::memory_order_relaxed);
    if (total == 0) continue;
    const char* label = ScriptLabel(static_cast<Script>(s));
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      // The format wants each bucket to include the faster ones: with 3 requests in the first slot
      // and 2 in the second, the second line shows 5.
      cumulative += p.buckets[i].load(std::memory_order_relaxed);
      add("vaylo_request_duration_seconds_bucket{script=\"%s\",le=\"%g\"} %llu\n", label, kBuckets[i],
          static_cast<unsigned long long>(cumulative));
    }
    add("vaylo_request_duration_seconds_bucket{script=\"%s\",le=\"+Inf\"} %llu\n", label,
        static_cast<unsigned long long>(total));
    add("vaylo_request_duration_seconds_sum{script=\"%s\"} %.6f\n", label,
        static_cast<double>(p.microseconds.load(std::memory_order_relaxed)) / 1e6);
    add("vaylo_request_duration_seconds_count{script=\"%s\"} %llu\n", label, static_cast<unsigned long long>(total));
  }
  out += "# HELP vaylo_submissions_accepted_total Valid submissions, by board and whether they raised the best.\n";
  out += "# TYPE vaylo_submissions_accepted_total counter\n";
  // Unlike the requests above, these series are printed at zero too, so they exist from the first
  // scrape.
  for (Board b : kBoards)
    for (int c = 0; c < 2; ++c)
      add("vaylo_submissions_accepted_total{board=\"%s\",result=\"%s\"} %llu\n", BoardName(b), c ? "raised" : "kept",
          static_cast<unsigned long long>(accepted_[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)].load(
              std::memory_order_relaxed)));
  out += "# HELP vaylo_submissions_refused_total Refused submissions, by reason.\n";
  out += "# TYPE vaylo_submissions_refused_total counter\n";
  // Slot 0 is not printed, so a refusal counted under the value 0 would not show on the page.
  for (int r = 1; r < kRefusalCount; ++r)
    add("vaylo_submissions_refused_total{reason=\"%s\"} %llu\n", RefusalLabel(static_cast<Refusal>(r)),
        static_cast<unsigned long long>(refused_[static_cast<std::size_t>(r)].load(std::memory_order_relaxed)));
  out += "# HELP vaylo_view_cache_total View cache lookups, by board and result.\n";
  out += "# TYPE vaylo_view_cache_total counter\n";
  for (Board b : kBoards) {
    add("vaylo_view_cache_total{board=\"%s\",result=\"hit\"} %llu\n", BoardName(b),
        static_cast<unsigned long long>(cache.counters(b).hits.load(std::memory_order_relaxed)));
    add("vaylo_view_cache_total{board=\"%s\",result=\"miss\"} %llu\n", BoardName(b),
        static_cast<unsigned long long>(cache.counters(b).misses.load(std::memory_order_relaxed)));
  }
  return out;
}

}  // namespace vs
