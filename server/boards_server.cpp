// Request handling. Reads (GET and HEAD) are answered before httplib's own routing, with
// one hash lookup; requests with a body go through httplib so that the body is read first.
#include "server/boards_server.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server/web_page.h"

namespace vs {

namespace {

// Answers the HTTP requests for the boards. The constructor fills routes_, which is only read
// afterwards, and Install hooks the object into httplib. HandleRead gets the first look at a
// request and settles GET and HEAD; other methods go on to HandleWrite, which passes a POST to a
// submit script on to Submit. Submit writes to the store and drops the cached view that HandleRead
// serves. Log runs last and reads the start time that the pre-routing hook left in a thread-local
// variable, which works because httplib handles a request on one thread.
thread_local std::chrono::steady_clock::time_point tRequestStart;
// Stays false for a request that fails before the pre-routing hook, so Log reports 0 seconds
// instead of measuring from an earlier request's start.
thread_local bool tTimed = false;

const char* kPlain = "text/plain; charset=utf-8";

void Text(httplib::Response& res, int status, std::string body) {
  res.status = status;
  // Only error bodies get a newline added; with a status below 400 the body goes out exactly as
  // given.
  if (!body.empty() && body.back() != '\n' && status >= 400) body += '\n';
  res.set_content(std::move(body), kPlain);
}

// Printable ASCII only, cut short: a path in the log can never forge a line.
std::string LogSafe(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 120)) {
    auto u = static_cast<unsigned char>(c);
    // A space is escaped too, as \x20, because it separates the fields of the log line, and a
    // backslash so that a real one cannot pass for an escape.
    if (u < 0x21 || u > 0x7E || c == '\\') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  if (s.size() > 120) out += "...";
  return out;
}

const char* StatusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 408: return "request timeout";
    case 413: return "the request is too large";
    case 414: return "the request target is too long";
    case 431: return "the request headers are too large";
    case 500: return "internal error";
    case 503: return "unavailable";
    default: return "error";
  }
}

}  // namespace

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
  options_.basePath = NormaliseBasePath(options_.basePath);
  const std::string& b = options_.basePath;
  // Used to redirect a path that lacks its final slash: "/boards/" gives "/boards". A base of "/"
  // gives an empty string, which turns the redirect off.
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
  // Stands outside the base path, so it stays the same wherever the boards are mounted.
  routes_["/metrics"] = {Kind::Metrics, Script::Metrics};
}

// The handlers capture this object, so it must live as long as the server can call them.
void BoardsServer::Install(httplib::Server& server) {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    tRequestStart = std::chrono::steady_clock::now();
    tTimed = true;
    return HandleRead(req, res) ? httplib::Server::HandlerResponse::Handled
                                : httplib::Server::HandlerResponse::Unhandled;
  });
  auto write = [this](const httplib::Request& req, httplib::Response& res) { HandleWrite(req, res); };
  // The patterns match any path, so unknown paths and wrong methods get their answer from
  // HandleWrite.
  server.Post(".*", write);
  server.Put(".*", write);
  server.Patch(".*", write);
  server.Delete(".*", write);
  server.Options(".*", write);
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Fills in a body only where none was set, so the more exact messages written by the handlers
    // survive.
    if (res.body.empty()) Text(res, res.status, StatusText(res.status));
    // A request that could not be read leaves the stream in an unknown state (a client
    // too slow to send its headers, a body too large): tell the client to start afresh.
    if (res.status == 400 || res.status == 408 || res.status == 413 || res.status == 414 || res.status == 431)
      res.set_header("Connection", "close");
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    spdlog::error("request failed: {}", what);
    Text(res, 500, "internal error");
  });
  server.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });
}

std::string BoardsServer::ClientOf(const httplib::Request& req) const {
  std::vector<std::string> forwarded;
  auto range = req.headers.equal_range("X-Forwarded-For");
  for (auto it = range.first; it != range.second; ++it) forwarded.push_back(it->second);
  return resolver_.ClientOf(req.remote_addr, forwarded);
}

// Returns true when the request is refused and the 429 is already written, so the caller must stop
// there. Take gives 0 to let the request through, or else the seconds to wait, which go into both
// Retry-After and the text.
bool BoardsServer::Limited(RateLimiter& limiter, const httplib::Request& req, httplib::Response& res) {
  if (!limiter.enabled()) return false;
  int wait = limiter.Take(RateKey(ClientOf(req)));
  if (wait == 0) return false;
  res.set_header("Retry-After", std::to_string(wait));
  Text(res, 429, "too many requests; try again in " + std::to_string(wait) + " s");
  return true;
}

// False means only that the method is not GET or HEAD. A 404, 405, 429 or 503 also counts as
// handled and returns true, which keeps httplib from routing the request any further.
bool BoardsServer::HandleRead(const httplib::Request& req, httplib::Response& res) {
  if (req.method != "GET" && req.method != "HEAD") return false;
  auto it = routes_.find(req.path);
  if (it == routes_.end()) {
    if (!baseWithoutSlash_.empty() && req.path == baseWithoutSlash_) {
      res.set_redirect(options_.basePath, 301);
      return true;
    }
    Text(res, 404, "no such script");
    return true;
  }
  const Route& route = it->second;
  try {
    switch (route.kind) {
      case Kind::View:
        if (Limited(readLimiter_, req, res)) return true;
        res.set_content(cache_.Get(route.board)->text, kPlain);
        return true;
      case Kind::Check:
        if (Limited(readLimiter_, req, res)) return true;
        res.set_content(std::to_string(cache_.Get(route.board)->check), kPlain);
        return true;
      case Kind::Submit:
        res.set_header("Allow", "POST");
        Text(res, 405, "this script takes a POST form");
        return true;
      case Kind::Page: {
        if (Limited(readLimiter_, req, res)) return true;
        std::array<std::shared_ptr<const BoardView>, 3> views;
        // Each board is caught on its own: one that cannot be read leaves a null pointer in its
        // place, and the page is still built from the others.
        for (Board b : kBoards) {
          try {
            views[static_cast<int>(b)] = cache_.Get(b);
          } catch (const StoreUnavailable& e) {
            spdlog::warn("page: {}", e.what());
          }
        }
        res.set_header("Content-Security-Policy", kPageSecurityPolicy);
        res.set_header("Cache-Control", "no-cache");
        res.set_content(RenderBoardsPage(views), "text/html; charset=utf-8");
        return true;
      }
      case Kind::Health:
        // Asks the store itself rather than the cache, so a cached view cannot hide a database
        // that is down; there is no rate limit here.
        if (store_.Healthy())
          Text(res, 200, "ok\n");
        else
          Text(res, 503, "the database does not answer");
        return true;
      case Kind::Privacy:
      case Kind::Terms:
        if (Limited(readLimiter_, req, res)) return true;
        ServeDocument(route.kind == Kind::Privacy ? "privacy.html" : "terms.html", res);
        return true;
      case Kind::Metrics:
        res.set_content(metrics_.Render(cache_), "text/plain; version=0.0.4; charset=utf-8");
        return true;
    }
  } catch (const StoreUnavailable& e) {
    spdlog::warn("{}: {}", ScriptLabel(route.script), e.what());
    res.set_header("Retry-After", "1");
    Text(res, 503, "the database is unavailable; try again");
    return true;
  }
  return true;
}

// Answers 404 for an unknown path and 405 for a known one with the wrong method. The Allow header
// depends on the route: PUT on a submit script is told POST, and POST on the page is told GET,
// HEAD.
void BoardsServer::HandleWrite(const httplib::Request& req, httplib::Response& res) {
  auto it = routes_.find(req.path);
  if (it == routes_.end()) {
    Text(res, 404, "no such script");
    return;
  }
  if (it->second.kind != Kind::Submit || req.method != "POST") {
    res.set_header("Allow", it->second.kind == Kind::Submit ? "POST" : "GET, HEAD");
    Text(res, 405, "method not allowed here");
    return;
  }
  Submit(it->second, req, res);
}

void BoardsServer::Submit(const Route& route, const httplib::Request& req, httplib::Response& res) {
  // Comes before the rules, so a form that they refuse uses up the client's allowance as well.
  if (Limited(submitLimiter_, req, res)) {
    metrics_.Refused(Refusal::RateLimited);
    return;
  }
  Verdict v = rules_.Check(route.board, req.get_header_value("Content-Type"), req.body);
  if (v.refusal != Refusal::None) {
    metrics_.Refused(v.refusal);
    Text(res, v.status, v.reason);
    return;
  }
  try {
    // The store never writes a banned name; whether that is why nothing changed is asked
    // only then, so a new best costs one statement.
    bool changed = store_.Submit(route.board, v.name, v.score);
    if (!changed && store_.IsBanned(v.name)) {
      metrics_.Refused(Refusal::NameBanned);
      Text(res, 400, "the nickname is not allowed");
      return;
    }
    // Must follow the write: a reader that fetched the old list meanwhile then finds the
    // generation changed and does not cache it. An unchanged board keeps its view.
    if (changed) cache_.Invalidate(route.board);
    metrics_.Accepted(route.board, changed);
    Text(res, 200, "OK\n");
  } catch (const StoreUnavailable& e) {
    spdlog::warn("{}: {}", ScriptLabel(route.script), e.what());
    metrics_.Refused(Refusal::Unavailable);
    res.set_header("Retry-After", "1");
    Text(res, 503, "the database is unavailable; try again");
  }
}

// Reads the file again on each request, so a replaced document shows at once; the name is one of
// two fixed strings in HandleRead, not a part of the request path.
void BoardsServer::ServeDocument(const std::string& file, httplib::Response& res) {
  std::ifstream in(options_.docsDir + "/" + file, std::ios::binary);
  if (!in) {
    Text(res, 404, "this document is not published here");
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  res.set_content(ss.str(), "text/html; charset=utf-8");
}

void BoardsServer::Log(const httplib::Request& req, const httplib::Response& res) {
  double seconds = 0;
  if (tTimed) seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tRequestStart).count();
  tTimed = false;
  auto it = routes_.find(req.path);
  Script script = it != routes_.end() ? it->second.script
                  : (!baseWithoutSlash_.empty() && req.path == baseWithoutSlash_) ? Script::Redirect
                                                                                   : Script::Other;
  // Counted before the check below, so the metrics cover requests even when there is no access
  // log.
  metrics_.Request(script, res.status, seconds);
  if (!accessLog_ || !accessLog_->should_log(spdlog::level::info)) return;
  std::string client = ClientOf(req);
  // Without logFullAddresses only the network part of the client is written; 0.0123 seconds prints
  // as 12.300ms.
  accessLog_->info("{} {} {} {} {:.3f}ms", options_.logFullAddresses ? LogSafe(client) : ShortenAddress(client),
                   LogSafe(req.method), LogSafe(req.path), res.status, seconds * 1000.0);
}

}  // namespace vs
