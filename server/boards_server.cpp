// Request handling. What memory can answer (a cached view, the check, wrong paths and
// methods, metrics, documents) is answered on the connection's I/O thread with one hash
// lookup; what waits on the database goes to the worker threads, health to its own.
#include "server/boards_server.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server/access_log.h"
#include "server/replays/replays_service.h"
#include "server/web_page.h"

namespace vs {

namespace {

// Routes the requests for the boards, their page, the documents, health and metrics, and answers
// them in up to two steps. AnswerAtOnce looks up the route, checks the method and the rate limit,
// and either completes the response or names the lane that has to go on. Answer then does the slow
// part through AnswerSlow and turns a StoreUnavailable into a 503. Submissions and reads meet in
// cache_: a changed score drops the board's view, and the next read loads it again. Finished
// counts and logs the outcome.
const char* kPlain = "text/plain; charset=utf-8";

// Error bodies get a closing newline if they lack one; below 400 the body stays as given, so
// callers write their own, as in "ok\n".
void Text(http::Response& res, int status, std::string body) {
  res.status = status;
  if (!body.empty() && body.back() != '\n' && status >= 400) body += '\n';
  res.body = std::move(body);
  res.contentType = kPlain;
}

void Unavailable(http::Response& res, const char* what) {
  res.Set("Retry-After", "1");
  Text(res, 503, what);
}

const char* StatusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 413: return "the request is too large";
    case 414: return "the request target is too long";
    case 417: return "expectation failed";
    case 431: return "the request headers are too large";
    case 500: return "internal error";
    case 501: return "not implemented";
    case 503: return "unavailable";
    case 505: return "HTTP version not supported";
    default: return "error";
  }
}

}  // namespace

// Logs changes only: a run of failed writes gives one error line, and the first success after it
// one info line. The state is tested again under the lock, so two threads that see the same change
// do not both log it.
void WriteState::Report(bool ok, const std::string& why) {
  if (ok == !failing_.load(std::memory_order_relaxed)) return;  // no change: the usual case
  std::lock_guard lock(mutex_);
  if (ok == !failing_.load()) return;
  failing_.store(!ok);
  if (ok)
    spdlog::info("the database takes writes again");
  else
    spdlog::error("the database does not take writes: {}", why);
}

BoardsServer::BoardsServer(const ServerOptions& options, Store& store, SubmissionRules rules,
                           AddressResolver resolver, std::shared_ptr<spdlog::logger> accessLog)
    : options_(options),
      store_(store),
      rules_(std::move(rules)),
      resolver_(std::move(resolver)),
      accessLog_(std::move(accessLog)),
      cache_(store, options.listLength, std::chrono::milliseconds(options.viewCacheMs)),
      submitLimiter_(options.submitRate, options.submitBurst),
      readLimiter_(options.readRate, options.readBurst) {
  // Has to come before the routes are built, since each board path is this prefix with the
  // script's name added.
  options_.basePath = NormaliseBasePath(options_.basePath);
  metricsApart_ = !options_.metricsListen.empty();
  const std::string& b = options_.basePath;
  // "/vs/" gives "/vs", which AnswerAtOnce redirects to the page. A base path of one character
  // leaves this empty, which turns the redirect off.
  baseWithoutSlash_ = b.size() > 1 ? b.substr(0, b.size() - 1) : "";
  struct Scripts {
    const char *view, *check, *submit;
    Script viewScript, checkScript, submitScript;
    Board board;
  };
  const Scripts scripts[] = {
      {"GetLeaderboard.php", "GetLowScore.php", "SetScore.php", Script::View, Script::Check, Script::Submit,
       Board::Normal},
      {"GetLeaderboard2.php", "GetLowScore2.php", "SetScore2.php", Script::View2, Script::Check2, Script::Submit2,
       Board::Rain},
      {"GetLeaderboard0.php", "GetLowScore0.php", "SetScore0.php", Script::View0, Script::Check0, Script::Submit0,
       Board::Campaign},
  };
  for (const Scripts& s : scripts) {
    routes_[b + s.view] = {Kind::View, s.viewScript, s.board};
    routes_[b + s.check] = {Kind::Check, s.checkScript, s.board};
    routes_[b + s.submit] = {Kind::Submit, s.submitScript, s.board};
  }
  routes_[b] = {Kind::Page, Script::Page};
  routes_[b + "health"] = {Kind::Health, Script::Health};
  routes_[b + "privacy.html"] = {Kind::Privacy, Script::Privacy};
  routes_[b + "terms.html"] = {Kind::Terms, Script::Terms};
  // Not under the base path, unlike the other routes here.
  routes_["/metrics"] = {Kind::Metrics, Script::Metrics};
  // The replay service matches these paths itself, in ScriptOf; this table only gives RouteOf a
  // lasting Route to point to.
  for (Script s : {Script::RunTicket, Script::SubmitReplay, Script::ReplayStatus, Script::BoardList, Script::DailyLow,
                   Script::DailyWinner, Script::ReplayFile})
    replayRoutes_[static_cast<int>(s)] = {Kind::Replays, s};
  // On a board marked here, Submit refuses plain scores with a 400.
  for (const std::string& name : options_.verifiedOnly)
    if (auto board = BoardFromName(name)) verifiedOnly_[static_cast<int>(*board)] = true;
}

// The pointer returned leads into the tables filled by the constructor, so it stays good as long
// as they are not changed. Null means that this listener does not serve the path.
const BoardsServer::Route* BoardsServer::RouteOf(const http::Request& req) const {
  auto it = routes_.find(req.path);
  if (it == routes_.end()) {
    if (!replays_ || req.listener != 0) return nullptr;
    const Script script = replays_->ScriptOf(req.path);
    if (script == Script::Other) return nullptr;
    // A script that ScriptOf returns has to be in the constructor's list: at() adds nothing.
    return &replayRoutes_.at(static_cast<int>(script));
  }
  // With a listener of its own, /metrics is served there only, and nothing else is.
  if (metricsApart_ && ((it->second.kind == Kind::Metrics) != (req.listener == 1))) return nullptr;
  return &it->second;
}

// Used for both the rate limit and the access log, so the two go by the same address.
std::string BoardsServer::ClientOf(const http::Request& req) const {
  return resolver_.ClientOf(req.peer, req.All("X-Forwarded-For"));
}

// True means that the 429 is already written and the caller has only to stop. A wait of 0 lets the
// request through; any other is the number of seconds told to the client. A limiter that is off is
// passed before the address is worked out.
bool BoardsServer::Limited(RateLimiter& limiter, const http::Request& req, http::Response& res) {
  if (!limiter.enabled()) return false;
  int wait = limiter.Take(RateKey(ClientOf(req)));
  if (wait == 0) return false;
  res.Set("Retry-After", std::to_string(wait));
  Text(res, 429, "too many requests; try again in " + std::to_string(wait) + " s");
  return true;
}

// Lane::Done means that res is complete; with another lane the request still needs Answer. The
// rate limits are taken here and not again in Answer, so a request that changes lanes is charged
// once.
http::Lane BoardsServer::AnswerAtOnce(const http::Request& req, http::Response& res) {
  const Route* route = RouteOf(req);
  if (!route) {
    if (req.listener == 0 && !baseWithoutSlash_.empty() && req.path == baseWithoutSlash_ &&
        (req.method == "GET" || req.method == "HEAD")) {
      res.status = 301;
      res.Set("Location", options_.basePath);
      return http::Lane::Done;
    }
    Text(res, 404, "no such script");
    return http::Lane::Done;
  }
  const bool read = req.method == "GET" || req.method == "HEAD";
  // Ahead of the method checks below, so the replay service sets its own rules for methods.
  if (route->kind == Kind::Replays) return replays_->AnswerAtOnce(route->script, req, res);
  if (route->kind == Kind::Submit) {
    if (req.method != "POST") {
      res.Set("Allow", "POST");
      Text(res, 405, read ? "this script takes a POST form" : "method not allowed here");
      return http::Lane::Done;
    }
    // After the method check, so a GET sent to a submit script uses up none of the client's
    // allowance.
    if (Limited(submitLimiter_, req, res)) {
      metrics_.Refused(Refusal::RateLimited);
      return http::Lane::Done;
    }
    return http::Lane::Workers;
  }
  if (!read) {
    res.Set("Allow", "GET, HEAD");
    Text(res, 405, "method not allowed here");
    return http::Lane::Done;
  }
  switch (route->kind) {
    case Kind::View:
    case Kind::Check: {
      if (Limited(readLimiter_, req, res)) return http::Lane::Done;
      // Peek and not Get, which could wait on the database on this thread. Without a fresh view
      // the worker calls Get, which loads one.
      auto view = cache_.Peek(route->board);
      if (!view) return http::Lane::Workers;
      res.contentType = kPlain;
      res.body = route->kind == Kind::View ? view->text : std::to_string(view->check);
      return http::Lane::Done;
    }
    case Kind::Page:
      if (Limited(readLimiter_, req, res)) return http::Lane::Done;
      // The page needs the views of all three boards and may have to read them, so it goes to a
      // worker even when they are cached.
      return http::Lane::Workers;
    // Taken without a rate limit, like the metrics below, so frequent probes are not turned away
    // with a 429.
    case Kind::Health:
      return http::Lane::Health;
    case Kind::Privacy:
    case Kind::Terms:
      if (Limited(readLimiter_, req, res)) return http::Lane::Done;
      ServeDocument(route->kind == Kind::Privacy ? "privacy.html" : "terms.html", res);
      return http::Lane::Done;
    case Kind::Metrics:
      res.contentType = "text/plain; version=0.0.4; charset=utf-8";
      res.body = metrics_.Render(cache_);
      if (replays_) res.body += replays_->RenderMetrics();
      return http::Lane::Done;
    // Both have returned above the switch.
    case Kind::Submit:
    case Kind::Replays:
      break;
  }
  return http::Lane::Done;
}

void BoardsServer::Answer(const http::Request& req, http::Response& res) {
  // Looked up again, because AnswerAtOnce passes on a lane and not the route.
  const Route* route = RouteOf(req);
  if (!route) {
    Text(res, 404, "no such script");
    return;
  }
  try {
    // Only StoreUnavailable is caught here; any other exception goes on to the caller.
    AnswerSlow(*route, req, res);
  } catch (const StoreUnavailable& e) {
    spdlog::warn("{}: {}", ScriptLabel(route->script), e.what());
    Unavailable(res, "the database is unavailable; try again");
  }
}

void BoardsServer::AnswerSlow(const Route& route, const http::Request& req, http::Response& res) {
  switch (route.kind) {
    case Kind::Submit:
      Submit(route, req, res);
      return;
    case Kind::View:
    case Kind::Check: {
      // Another request may have filled the cache since Peek found nothing; Get looks again before
      // it reads the store.
      auto view = cache_.Get(route.board);
      res.contentType = kPlain;
      res.body = route.kind == Kind::View ? view->text : std::to_string(view->check);
      return;
    }
    case Kind::Page: {
      std::array<std::shared_ptr<const BoardView>, 3> views;
      for (Board b : kBoards) {
        // Caught for each board by itself: one that cannot be read leaves its view null, and the
        // others are still fetched.
        try {
          views[static_cast<int>(b)] = cache_.Get(b);
        } catch (const StoreUnavailable& e) {
          spdlog::warn("page: {}", e.what());
        }
      }
      res.Set("Content-Security-Policy", kPageSecurityPolicy);
      res.Set("Cache-Control", "no-cache");
      res.contentType = "text/html; charset=utf-8";
      if (replays_) {
        const DailyPage daily = replays_->DailyForPage();
        res.body = RenderBoardsPage(views, &daily);
      } else {
        res.body = RenderBoardsPage(views);
      }
      return;
    }
    case Kind::Health:
      Health(res);
      return;
    case Kind::Replays:
      replays_->Answer(route.script, req, res);
      return;
    // Documents and metrics belong to AnswerAtOnce, so a route of such a kind is not expected
    // here.
    default:
      Text(res, 500, "internal error");
  }
}

// Asks first whether the store answers at all, then whether it takes writes. Either failure gives
// a 503, with a different text for each.
void BoardsServer::Health(http::Response& res) {
  if (!store_.Healthy()) {
    Text(res, 503, "the database does not answer");
    return;
  }
  std::string why;
  bool writes = store_.CanWrite(why);
  // The same state that Submit reports to, so a change is logged once, whichever of the two
  // notices it first. The reason goes to the log; the client gets a fixed text.
  writeState_.Report(writes, why);
  if (!writes) {
    Text(res, 503, "the database cannot take a submission");
    return;
  }
  Text(res, 200, "ok\n");
}

// The checks run from cheap to dear: the form, then the board's setting, then the store. A
// malformed form on a board for verified replays therefore gets the refusal of the form.
void BoardsServer::Submit(const Route& route, const http::Request& req, http::Response& res) {
  Verdict v = rules_.Check(route.board, std::string(req.Get("Content-Type")), req.body);
  if (v.refusal != Refusal::None) {
    metrics_.Refused(v.refusal);
    Text(res, v.status, v.reason);
    return;
  }
  if (verifiedOnly_[static_cast<int>(route.board)]) {
    metrics_.Refused(Refusal::VerifiedOnly);
    Text(res, 400, "this board takes only verified replays (SubmitReplay.php)");
    return;
  }
  try {
    // The store never writes a banned name; whether that is why nothing changed is asked
    // only then, so a new best costs one statement.
    bool changed = store_.Submit(route.board, v.name, v.score);
    // Reached whenever the store did not throw, also for a score that changed nothing.
    writeState_.Report(true, "");
    if (!changed && store_.IsBanned(v.name)) {
      metrics_.Refused(Refusal::NameBanned);
      Text(res, 400, "the nickname is not allowed");
      return;
    }
    // Done before the OK is written, so a client that reads the board after its answer does not
    // get the view from before its score. An unchanged board keeps its view.
    if (changed) cache_.Invalidate(route.board);
    metrics_.Accepted(route.board, changed);
    // A score that beat nothing gets the same OK; only the metrics tell the two apart.
    Text(res, 200, "OK\n");
  } catch (const StoreUnavailable& e) {
    writeState_.Report(false, e.what());
    metrics_.Refused(Refusal::Unavailable);
    Unavailable(res, "the database is unavailable; try again");
  }
}

// The name is one of two fixed ones chosen by AnswerAtOnce, never the request's path. The file is
// read anew for each request, so a replaced document is served without a restart.
void BoardsServer::ServeDocument(const std::string& file, http::Response& res) {
  std::ifstream in(options_.docsDir + "/" + file, std::ios::binary);
  if (!in) {
    Text(res, 404, "this document is not published here");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  res.contentType = "text/html; charset=utf-8";
  res.body = ss.str();
}

void BoardsServer::Refused(const http::Request&, http::Response& res) {
  // The status is already in the response; only the body and its type are filled in.
  Text(res, res.status, StatusText(res.status));
}

void BoardsServer::Finished(const http::Request& req, const http::Response& res, double seconds) {
  // A request can end without a path; it is then counted under Script::Other.
  const Route* route = req.path.empty() ? nullptr : RouteOf(req);
  Script script = route ? route->script
                  : (!baseWithoutSlash_.empty() && req.path == baseWithoutSlash_) ? Script::Redirect
                                                                                   : Script::Other;
  metrics_.Request(script, res.status, seconds);
  // The metrics are counted before this point, so they do not depend on the log. The address is
  // worked out only when a line will be written.
  if (!accessLog_ || !accessLog_->should_log(spdlog::level::info)) return;
  std::string client = ClientOf(req);
  // The address is shortened unless the options ask for it in full. A duration of 0.0125 seconds
  // shows as 12.500ms.
  accessLog_->info("{} {} {} {} {:.3f}ms", options_.logFullAddresses ? LogSafe(client) : ShortenAddress(client),
                   LogSafe(req.method.empty() ? "-" : req.method), LogSafe(req.path.empty() ? "-" : req.path),
                   res.status, seconds * 1000.0);
}

}  // namespace vs
