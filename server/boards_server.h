// The HTTP side of the boards: routing of the nine scripts, the page, health, metrics and
// the documents, with rate limits, the view cache and the access log around them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "server/board_view.h"
#include "server/client_address.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/server_options.h"
#include "server/submission_rules.h"
#include "server/store/store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace spdlog {
class logger;
}

namespace vs {

class BoardsServer {
 public:
  // `accessLog` may be null (no access log). The store must outlive this object.
  BoardsServer(const ServerOptions& options, Store& store, SubmissionRules rules, AddressResolver resolver,
               std::shared_ptr<spdlog::logger> accessLog);

  // Installs the routes, the logger and the error handlers on `server`.
  void Install(httplib::Server& server);

  // Drops a board's cached view (a write elsewhere changed it).
  void Invalidate(Board board) { cache_.Invalidate(board); }

 private:
  enum class Kind { View, Check, Submit, Page, Health, Privacy, Terms, Metrics };
  struct Route {
    Kind kind;
    Script script;
    Board board = Board::Normal;
  };

  bool HandleRead(const httplib::Request& req, httplib::Response& res);  // true when handled
  void HandleWrite(const httplib::Request& req, httplib::Response& res);
  void Submit(const Route& route, const httplib::Request& req, httplib::Response& res);
  void ServeDocument(const std::string& file, httplib::Response& res);
  bool Limited(RateLimiter& limiter, const httplib::Request& req, httplib::Response& res);
  std::string ClientOf(const httplib::Request& req) const;
  void Log(const httplib::Request& req, const httplib::Response& res);

  ServerOptions options_;
  Store& store_;
  SubmissionRules rules_;
  AddressResolver resolver_;
  std::shared_ptr<spdlog::logger> accessLog_;
  ViewCache cache_;
  RateLimiter submitLimiter_;
  RateLimiter readLimiter_;
  Metrics metrics_;
  std::unordered_map<std::string, Route> routes_;
  std::string baseWithoutSlash_;
};

}  // namespace vs
