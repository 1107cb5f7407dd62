// The replays' scripts beside the nine of the boards: run tickets, replay submissions and
// their status, the boards with their marks (the daily boards among them), the daily
// check and winner, and the kept replays' files. BoardsServer routes them here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/client_address.h"
#include "server/http/http_server.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/replays/replay_rules.h"
#include "server/replays/run_tickets.h"
#include "server/replays/verify_workers.h"
#include "server/server_options.h"
#include "server/store/replay_store.h"
#include "server/web_page.h"

namespace vs {

class ReplaysService {
 public:
  // `workers` may be null (no verifier slots here: other processes verify). `onChange`
  // is called with a board key when a submission or removal here changed a board.
  ReplaysService(const ServerOptions& options, ReplayStore& store, ReplayRules rules, VerifyWorkers* workers,
                 AddressResolver resolver);
  ~ReplaysService();

  // The script of a path under the base path, or Script::Other when it is none of ours.
  Script ScriptOf(const std::string& path) const;
  http::Lane AnswerAtOnce(Script script, const http::Request& req, http::Response& res);
  void Answer(Script script, const http::Request& req, http::Response& res);
  // Today's daily board and yesterday's winner for the page (parts that cannot be read
  // are left out).
  DailyPage DailyForPage();
  // The replays' lines of /metrics: submissions by answer, this process's verifications.
  std::string RenderMetrics() const;
  // SubmitReplay.php's bodies are far larger than the boards' forms.
  std::size_t BodyBytesFor(const http::Request& head, std::size_t otherwise) const;

 private:
  void Submit(const http::Request& req, http::Response& res);
  void Status(const http::Request& req, http::Response& res);
  void BoardList(const http::Request& req, http::Response& res);
  void DailyLow(const http::Request& req, http::Response& res);
  void DailyWinner(const http::Request& req, http::Response& res);
  void File(const http::Request& req, http::Response& res);
  bool Limited(RateLimiter& limiter, const http::Request& req, http::Response& res);
  // The tickets, their key read from the database (made there by the first server) the
  // first time it can be; null until then. Throws StoreUnavailable when `load` and the
  // database does not answer.
  const RunTickets* Tickets(bool load);
  void IssueTicket(const http::Request& req, http::Response& res, const RunTickets& tickets);
  void Retain();

  ServerOptions options_;
  std::string base_;
  ReplayStore& store_;
  ReplayRules rules_;
  std::mutex ticketsMutex_;
  std::unique_ptr<RunTickets> tickets_;
  std::atomic<const RunTickets*> ticketsReady_{nullptr};
  VerifyWorkers* workers_;
  AddressResolver resolver_;
  // SubmitReplay.php's answers: queued, unverifiable, refused (400, 403, 413), queue full (503).
  std::atomic<std::uint64_t> queued_{0}, keptUnverifiable_{0}, refused_{0}, queueFull_{0};
  RateLimiter ticketLimiter_, replayLimiter_, readLimiter_;
  // Retention: replays past their time are removed once an hour.
  std::mutex retainMutex_;
  std::condition_variable retainWake_;
  bool stop_ = false;
  std::thread retainer_;
};

// The query parameter `name` of a request target ("" when absent), percent-decoded.
std::string QueryParam(const std::string& target, const std::string& name);

}  // namespace vs
