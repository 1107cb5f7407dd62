// The HTTP side of the boards: routing of the nine scripts, the page, health, metrics and
// the documents, with rate limits, the view cache and the access log around them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/board_view.h"
#include "server/client_address.h"
#include "server/http/http_server.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/server_options.h"
#include "server/submission_rules.h"
#include "server/store/store.h"

namespace spdlog {
class logger;
}

namespace vs {

class ReplaysService;

// Says in the log when the database stops taking writes and when it takes them again:
// one line a change, not one a failed request.
class WriteState {
 public:
  void Report(bool ok, const std::string& why);

 private:
  std::mutex mutex_;  // held while a change is logged, so lines come in order
  std::atomic<bool> failing_{false};
};

class BoardsServer : public http::Handler {
 public:
  // `accessLog` may be null (no access log). The store must outlive this object.
  BoardsServer(const ServerOptions& options, Store& store, SubmissionRules rules, AddressResolver resolver,
               std::shared_ptr<spdlog::logger> accessLog);

  // Drops a board's cached view (a write elsewhere changed it).
  void Invalidate(Board board) { cache_.Invalidate(board); }
  // Serves the replays' scripts too (must outlive this object).
  void AttachReplays(ReplaysService* replays) { replays_ = replays; }

  http::Lane AnswerAtOnce(const http::Request& req, http::Response& res) override;
  void Answer(const http::Request& req, http::Response& res) override;
  void Finished(const http::Request& req, const http::Response& res, double seconds) override;
  void Refused(const http::Request& partial, http::Response& res) override;

 private:
  enum class Kind { View, Check, Submit, Page, Health, Privacy, Terms, Metrics, Replays };
  struct Route {
    Kind kind;
    Script script;
    Board board = Board::Normal;
  };

  // The route of a request on its listener; null when there is none.
  const Route* RouteOf(const http::Request& req) const;
  void AnswerSlow(const Route& route, const http::Request& req, http::Response& res);
  void Submit(const Route& route, const http::Request& req, http::Response& res);
  void Health(http::Response& res);
  void ServeDocument(const std::string& file, http::Response& res);
  bool Limited(RateLimiter& limiter, const http::Request& req, http::Response& res);
  std::string ClientOf(const http::Request& req) const;

  ServerOptions options_;
  Store& store_;
  SubmissionRules rules_;
  AddressResolver resolver_;
  std::shared_ptr<spdlog::logger> accessLog_;
  WriteState writeState_;
  ViewCache cache_;
  RateLimiter submitLimiter_;
  RateLimiter readLimiter_;
  Metrics metrics_;
  std::unordered_map<std::string, Route> routes_;
  std::unordered_map<int, Route> replayRoutes_;  // by script
  ReplaysService* replays_ = nullptr;
  bool verifiedOnly_[3] = {false, false, false};
  std::string baseWithoutSlash_;
  bool metricsApart_ = false;  // /metrics is served on a listener of its own (listener 1)
};

}  // namespace vs
