// The accounts' requests: checks on the I/O thread (form, sizes, limits), then the
// database on a worker. Tokens and codes are hashed before any lookup; a token is never
// logged, and the access log shows the path only (never the code or the body).
#include "server/accounts/accounts_server.h"

#include <spdlog/spdlog.h>

#include <charconv>
#include <chrono>

#include "common/percent_encode.h"
#include "server/access_log.h"
#include "server/accounts/tokens.h"

namespace vs::accounts {

namespace {

const char* kPlain = "text/plain; charset=utf-8";
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxDescriptionBytes = 256;
// Bounds the body of every request except the PUT of a saved game; Check applies it even to routes
// that read no body.
constexpr std::size_t kMaxFormBytes = 512;
constexpr std::int64_t kMaxPlayedMs = 100LL * 365 * 24 * 3600 * 1000;  // a century of play

void Text(http::Response& res, int status, std::string body) {
  res.status = status;
  // Callers may pass text with or without its final line end. An empty body stays empty, so a list
  // without entries is a 200 with no lines at all.
  if (!body.empty() && body.back() != '\n') body += '\n';
  res.body = std::move(body);
  res.contentType = kPlain;
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Accepts a whole decimal number from 0 to max. INT64_MAX has 19 digits, so anything longer is
// refused at once, and from_chars reports an overflow within that length. Comparing end refuses
// trailing characters, as in "12x". After a false return out must not be used: "-5" is parsed into
// it before the range test fails.
bool ParseInt(std::string_view s, std::int64_t& out, std::int64_t max) {
  if (s.empty() || s.size() > 19) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= max;
}

// Letters, digits, '.', '_' and '-', not starting with '.': safe as a file name on every
// system the game runs on, and in a log line.
bool GoodName(std::string_view s) {
  if (s.empty() || s.size() > kMaxNameBytes || s[0] == '.') return false;
  // The cast is needed because std::isalnum is undefined for negative values, which bytes above
  // 0x7F are where char is signed.
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// plusIsSpace is true for form bodies and false for headers: "a%2Bb+c" gives "a+b c" with it and
// "a+b+c" without. On false, out may hold the part decoded so far. The result can contain control
// bytes, so device names and descriptions go through GoodText afterwards.
bool PercentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Two characters must follow the '%': "%4" is refused here, while "%41" passes and gives 4 *
      // 16 + 1 = 65, an 'A'.
      if (i + 2 >= in.size()) return false;
      int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

// Valid UTF-8 without control characters (a description or device name is shown in menus).
bool GoodText(std::string_view s, std::size_t maxBytes) {
  if (s.size() > maxBytes) return false;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte tell how many bytes follow: 0xC3 >> 5 is 6, so one; 0xE2 >> 4
    // is 14, so two; 0xF0 >> 3 is 30, so three. A continuation byte in this place matches none of
    // them and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (c < 0x80 && (c < 0x20 || c == 0x7F)) || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
    // Refuses a sequence cut off by the end of the text before the loop below could read past it:
    // with two bytes to follow at i = 3, the text must hold at least 6 bytes.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// One field of an urlencoded form; empty when absent. False when the form is malformed.
bool FormField(std::string_view body, std::string_view name, std::string& value) {
  // Walks the pairs between '&' signs and stops at the first one with this name, so a repeated
  // field has no effect and later pairs are not looked at. Names are compared undecoded. For
  // "device=My+phone&code=AB" and "code", the first pair is skipped and the value is "AB". A name
  // without '=' gives an empty value.
  value.clear();
  while (!body.empty()) {
    std::size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    return PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value, true);
  }
  return true;
}

using common::PercentEncode;

// These strings are the route label of the metrics, so changing one starts a new series. The
// switch has no default, which lets a compiler that checks enum switches point out a Route without
// a label.
const char* RouteLabel(AccountsServer::Route r) {
  using R = AccountsServer::Route;
  switch (r) {
    case R::Create: return "account_create";
    case R::Delete: return "account_delete";
    case R::LinkCode: return "link_code";
    case R::Link: return "link";
    case R::SignOut: return "sign_out";
    case R::Devices: return "devices";
    case R::Revoke: return "revoke";
    case R::Save: return "save";
    case R::Saves: return "saves";
    case R::Achievement: return "achievement";
    case R::Achievements: return "achievements";
    case R::Unknown: break;
  }
  return "accounts_other";
}

}  // namespace

// createLimiter_ and linkLimiter_ count per client and codeLimiter_ per account, but failedLinks_
// has one key for all clients together, hence a hundred times the rate and burst of a single one.
// The "+ 1" leaves requestLimiter_ a burst of at least 1 even at a rate below 4; a rate of 60
// gives 16.
AccountsServer::AccountsServer(const ServerOptions& options, AccountsStore& store, AddressResolver resolver,
                               std::shared_ptr<spdlog::logger> accessLog)
    : options_(options),
      store_(store),
      resolver_(std::move(resolver)),
      accessLog_(std::move(accessLog)),
      prefix_(NormaliseBasePath(options.basePath)),
      requestLimiter_(options.accountsRequestRate, options.accountsRequestRate / 4 + 1),
      createLimiter_(options.accountCreateRate, options.accountCreateBurst),
      linkLimiter_(options.linkRate, options.linkBurst),
      failedLinks_(options.linkRate * 100, options.linkBurst * 100),
      codeLimiter_(options.linkRate, options.linkBurst) {}

bool AccountsServer::Owns(const std::string& path) const {
  if (path.rfind(prefix_, 0) != 0) return false;
  std::string_view rest = std::string_view(path).substr(prefix_.size());
  // A word matches only as a whole path segment: after the prefix, "saves" and "saves/a" are
  // owned, "savesfoo" is not. Owning a path does not mean that it has a route; Check answers 404
  // for the rest.
  for (std::string_view top : {"account", "saves", "achievements"})
    if (rest.rfind(top, 0) == 0 && (rest.size() == top.size() || rest[top.size()] == '/')) return true;
  return false;
}

std::size_t AccountsServer::BodyBytesFor(const http::Request& head, std::size_t otherwise) const {
  if (head.method != "PUT" || !Owns(head.path)) return otherwise;
  std::string_view rest = std::string_view(head.path).substr(prefix_.size());
  // "saves/" is 6 characters, so a path that ends there names no saved game and keeps the ordinary
  // limit.
  if (rest.rfind("saves/", 0) != 0 || rest.size() == 6) return otherwise;
  return static_cast<std::size_t>(options_.maxSaveBytes);
}

std::string AccountsServer::ClientOf(const http::Request& req) const {
  return resolver_.ClientOf(req.peer, req.All("X-Forwarded-For"));
}

// True means that the 429 answer is already in res and the caller must stop. Take counts this
// request against the key and returns the seconds to wait, 0 when it is admitted.
bool AccountsServer::Limited(RateLimiter& limiter, const std::string& key, http::Response& res) {
  if (!limiter.enabled()) return false;
  int wait = limiter.Take(key);
  if (wait == 0) return false;
  res.Set("Retry-After", std::to_string(wait));
  Text(res, 429, "too many requests; try again in " + std::to_string(wait) + " s");
  return true;
}

// Runs in AnswerAtOnce, Answer and Finished for the same request, so it must stay repeatable and
// change nothing but call and res. On false, res holds the answer, and call.route may already be
// set, so that a 401, for instance, is still counted under its route. The path must have passed
// Owns: substr throws when the path is shorter than the prefix.
bool AccountsServer::Check(const http::Request& req, Call& call, http::Response& res) const {
  std::string_view rest = std::string_view(req.path).substr(prefix_.size());
  // "saves/a" splits into "saves" and "a"; "saves" and "saves/" both leave an empty tail, which
  // means the list. Only the first slash splits, so "saves/a/b" has the name "a/b", which GoodName
  // refuses.
  std::string_view top = rest.substr(0, rest.find('/'));
  std::string_view tail = top.size() < rest.size() ? rest.substr(top.size() + 1) : std::string_view();
  const std::string& m = req.method;
  // Returns false so that "return allow(...)" writes the answer and ends Check in one step. HTTP
  // requires the Allow header on a 405.
  auto allow = [&](const char* methods) {
    res.Set("Allow", methods);
    Text(res, 405, "method not allowed here");
    return false;
  };
  if (top == "account") {
    if (tail.empty()) {
      if (m == "POST") call.route = Route::Create;
      else if (m == "DELETE") call.route = Route::Delete;
      else return allow("POST, DELETE");
    } else if (tail == "link-code" || tail == "link" || tail == "sign-out") {
      if (m != "POST") return allow("POST");
      call.route = tail == "link-code" ? Route::LinkCode : tail == "link" ? Route::Link : Route::SignOut;
    } else if (tail == "devices") {
      if (m != "GET") return allow("GET");
      call.route = Route::Devices;
    } else if (tail.rfind("devices/", 0) == 0) {
      if (m != "DELETE") return allow("DELETE");
      // "devices/" is 8 characters. A malformed number gets a 404, as an unknown device does in
      // Run.
      if (!ParseInt(tail.substr(8), call.device, INT64_MAX)) {
        Text(res, 404, "no such device");
        return false;
      }
      call.route = Route::Revoke;
    }
  } else if (top == "saves") {
    if (tail.empty()) {
      if (m != "GET") return allow("GET");
      call.route = Route::Saves;
    } else {
      if (m != "GET" && m != "PUT" && m != "DELETE") return allow("GET, PUT, DELETE");
      call.route = Route::Save;
      call.name = std::string(tail);
    }
  } else if (top == "achievements") {
    if (tail.empty()) {
      if (m != "GET") return allow("GET");
      call.route = Route::Achievements;
    } else {
      if (m != "PUT") return allow("PUT");
      call.route = Route::Achievement;
      call.name = std::string(tail);
    }
  }
  if (call.route == Route::Unknown) {
    Text(res, 404, "no such path");
    return false;
  }
  if (!call.name.empty() && !GoodName(call.name)) {
    Text(res, 400, "a name is 1 to 64 letters, digits, '.', '_' or '-'");
    return false;
  }
  const bool putSave = call.route == Route::Save && m == "PUT";
  if (putSave) {
    if (req.body.size() > static_cast<std::size_t>(options_.maxSaveBytes)) {
      Text(res, 413, "a saved game holds at most " + std::to_string(options_.maxSaveBytes) + " bytes");
      return false;
    }
    // Only a target for the checks: Call carries no header values, and Run parses the same headers
    // again for the real ones. A rule changed here must also hold there.
    std::int64_t n = 0;
    std::string description;
    if (!ParseInt(req.Get(kBaseVersionHeader), n, INT64_MAX)) {
      Text(res, 400, std::string(kBaseVersionHeader) + " must name the version read (0: none)");
      return false;
    }
    if (req.Has(kPlayedHeader) && !ParseInt(req.Get(kPlayedHeader), n, kMaxPlayedMs)) {
      Text(res, 400, std::string(kPlayedHeader) + " must be whole milliseconds");
      return false;
    }
    // The limit applies to the decoded text: "%C3%A9" is six characters in the header but counts
    // as two bytes.
    if (!PercentDecode(req.Get(kDescriptionHeader), description, false) ||
        !GoodText(description, kMaxDescriptionBytes)) {
      Text(res, 400, "the description must be UTF-8 text of at most 256 bytes");
      return false;
    }
  } else if (req.body.size() > kMaxFormBytes) {
    Text(res, 413, "the request is too large");
    return false;
  }
  // Create and Link are the requests by which a device gets its token, so they alone come without
  // one. Only the token's form is tested here, which turns malformed ones away without a database
  // query; Run finds out whether it is known.
  if (call.route != Route::Create && call.route != Route::Link) {
    std::string_view auth = req.Get("Authorization");
    if (auth.rfind("Bearer ", 0) != 0 || !LooksLikeToken(auth.substr(7))) {
      res.Set("WWW-Authenticate", "Bearer");
      Text(res, 401, "sign in first: this needs the device's token");
      return false;
    }
  }
  return true;
}

// Done means that res is final; Workers passes the request on to Answer. The limits by client are
// taken only here, so a request is not charged twice.
http::Lane AccountsServer::AnswerAtOnce(const http::Request& req, http::Response& res) {
  Call call;
  if (!Check(req, call, res)) return http::Lane::Done;
  const std::string key = RateKey(ClientOf(req));
  // The general limit comes first, so a request it refuses uses up nothing of the create or link
  // allowance.
  if (Limited(requestLimiter_, key, res)) return http::Lane::Done;
  if (call.route == Route::Create && Limited(createLimiter_, key, res)) return http::Lane::Done;
  if (call.route == Route::Link && Limited(linkLimiter_, key, res)) return http::Lane::Done;
  return http::Lane::Workers;
}

void AccountsServer::Answer(const http::Request& req, http::Response& res) {
  Call call;
  // The Call filled in AnswerAtOnce is not passed on to the worker, so it is built again from the
  // request.
  if (!Check(req, call, res)) return;
  try {
    Run(call, req, res);
  } catch (const StoreUnavailable& e) {
    spdlog::warn("accounts {}: {}", RouteLabel(call.route), e.what());
    res.Set("Retry-After", "1");
    Text(res, 503, "the database is unavailable; try again");
  }
}

void AccountsServer::Run(const Call& call, const http::Request& req, http::Response& res) {
  const std::int64_t now = Now();
  std::string deviceName;
  if (call.route == Route::Create || call.route == Route::Link) {
    // The name is one column of the tab-separated device list, where a tab would shift the columns
    // that follow. A form without the field passes and gets the name "device" below.
    if (!FormField(req.body, "device", deviceName) || !GoodText(deviceName, kMaxNameBytes) ||
        deviceName.find('\t') != std::string::npos) {
      Text(res, 400, "the device name must be UTF-8 text of at most 64 bytes");
      return;
    }
    if (deviceName.empty()) deviceName = "device";
    // The store receives only the hash, so the token itself appears just once, in the answer to
    // this request, and cannot be shown again later.
    const std::string token = NewDeviceToken();
    std::optional<Session> s;
    if (call.route == Route::Create) {
      s = store_.CreateAccount(HashHex(token), deviceName, now);
    } else {
      // Once wrong codes from all addresses together reach their limit no code is tried,
      // right or wrong, until it allows one again: guessing from many addresses stops too.
      if (failedLinks_.enabled())
        if (const int wait = failedLinks_.Wait("all"); wait > 0) {
          res.Set("Retry-After", std::to_string(wait));
          Text(res, 429, "too many wrong codes; try again in " + std::to_string(wait) + " s");
          return;
        }
      std::string typed;
      // A broken form or a text that cannot be a code leaves code empty. It skips the store but is
      // then answered and counted like a wrong code.
      auto code = FormField(req.body, "code", typed) ? NormaliseLinkCode(typed) : std::nullopt;
      if (code) s = store_.RedeemLinkCode(*code, HashHex(token), deviceName, now);
      if (!s) {
        failedLinks_.Take("all");
        Text(res, 403, "that code is wrong, used or expired; show a new code on the other device");
        return;
      }
    }
    Text(res, 200,
         "token=" + token + "\naccount=" + std::to_string(s->account) + "\ndevice=" + std::to_string(s->device) + "\n");
    return;
  }

  // The substr relies on Check, which has just confirmed the 7 characters of "Bearer ". A
  // well-formed token that was revoked or never existed is stopped here.
  auto session = store_.Authenticate(HashHex(req.Get("Authorization").substr(7)), now);
  if (!session) {
    res.Set("WWW-Authenticate", "Bearer");
    Text(res, 401, "this device is signed out (its token is unknown or was revoked)");
    return;
  }
  // No request names its account: it comes from the token's session and is passed to each store
  // call below.
  const std::int64_t account = session->account;
  switch (call.route) {
    case Route::Delete:
      store_.DeleteAccount(account);
      Text(res, 200, "the account and its saved games are deleted\n");
      return;
    case Route::LinkCode: {
      // Counted by account and not by client address, which is possible only now that the token
      // has been looked up.
      if (Limited(codeLimiter_, std::to_string(account), res)) return;
      const std::string code = NewLinkCode();
      // The store gets the moment of expiry, the client the seconds left: with now = 1000 and a
      // lifetime of 600, 1600 is stored and "expires=600" is sent.
      store_.AddLinkCode(account, code, now + options_.linkCodeSeconds);
      Text(res, 200, "code=" + code + "\nexpires=" + std::to_string(options_.linkCodeSeconds) + "\n");
      return;
    }
    case Route::SignOut:
      store_.RevokeDevice(account, session->device);
      Text(res, 200, "signed out\n");
      return;
    case Route::Devices: {
      std::string out;
      // One line per device with five columns; the last one marks the device whose token made this
      // request.
      for (const Device& d : store_.Devices(account))
        out += std::to_string(d.id) + "\t" + d.name + "\t" + std::to_string(d.createdAt) + "\t" +
               std::to_string(d.lastSeen) + "\t" + (d.id == session->device ? "this" : "other") + "\n";
      Text(res, 200, out);
      return;
    }
    case Route::Revoke:
      if (store_.RevokeDevice(account, call.device))
        Text(res, 200, "revoked\n");
      else
        Text(res, 404, "no such device on this account");
      return;
    case Route::Saves: {
      std::string out;
      for (const std::string& n : store_.SaveNames(account)) out += n + "\n";
      Text(res, 200, out);
      return;
    }
    case Route::Save: {
      if (req.method == "DELETE") {
        if (store_.DeleteSave(account, call.name))
          Text(res, 200, "deleted\n");
        else
          Text(res, 404, "no such saved game");
        return;
      }
      if (req.method == "PUT") {
        SavedGame save;
        std::int64_t base = 0;
        ParseInt(req.Get(kBaseVersionHeader), base, INT64_MAX);  // checked above
        if (req.Has(kPlayedHeader)) ParseInt(req.Get(kPlayedHeader), save.playedMs, kMaxPlayedMs);
        // The results of these parses can be ignored because Answer ran Check on the same request
        // just before Run.
        PercentDecode(req.Get(kDescriptionHeader), save.description, false);
        save.bytes = req.body;
        // base is the version the client last read. If two devices both read version 5 and both
        // save, the later one is to get a 409 instead of overwriting the other's game.
        CommitResult r = store_.CommitSave(account, call.name, base, save, now);
        // Set on a refusal as well, so the client learns which version is now stored.
        res.Set(kVersionHeader, std::to_string(r.version));
        if (r.committed)
          Text(res, 200, "version=" + std::to_string(r.version) + "\n");
        else
          Text(res, 409, "another device committed version " + std::to_string(r.version) + " since; read it again");
        return;
      }
      auto save = store_.ReadSave(account, call.name);
      if (!save) {
        Text(res, 404, "no such saved game");
        return;
      }
      res.status = 200;
      res.contentType = "application/octet-stream";
      res.Set(kVersionHeader, std::to_string(save->version));
      res.Set(kPlayedHeader, std::to_string(save->playedMs));
      // A header cannot carry line breaks or arbitrary UTF-8 reliably, so the description travels
      // percent-encoded in both directions; a PUT decodes it the same way.
      res.Set(kDescriptionHeader, PercentEncode(save->description));
      res.body = std::move(save->bytes);
      return;
    }
    case Route::Achievement:
      // Unlocking twice is a success too, so a client can repeat the request after a lost answer.
      Text(res, 200, store_.Unlock(account, call.name, now) ? "unlocked\n" : "already unlocked\n");
      return;
    case Route::Achievements: {
      std::string out;
      for (const std::string& a : store_.Achievements(account)) out += a + "\n";
      Text(res, 200, out);
      return;
    }
    // Create and Link have returned above and Check refuses Unknown, so only a Route added without
    // a case here gets this far.
    default:
      Text(res, 500, "internal error");
  }
}

// The caller has already chosen the status; it is kept, and only the text and content type are
// filled in.
void AccountsServer::Refused(const http::Request&, http::Response& res) { Text(res, res.status, "refused"); }

void AccountsServer::Finished(const http::Request& req, const http::Response& res, double seconds) {
  Call call;
  http::Response scratch;
  // Repeated only to learn the route for the counters. Its answer goes to scratch because res is
  // the one already given.
  Check(req, call, scratch);
  // The scan stops at the last slot even without a match, so that slot collects the statuses that
  // are not in the list.
  std::size_t i = 0;
  while (i + 1 < kStatuses.size() && kStatuses[i] != res.status) ++i;
  // Relaxed order is enough, as no other data depends on these counters. Counting comes before the
  // log test, so the metrics do not depend on the log level.
  counts_[static_cast<std::size_t>(call.route)][i].fetch_add(1, std::memory_order_relaxed);
  if (!accessLog_ || !accessLog_->should_log(spdlog::level::info)) return;
  const std::string client = ClientOf(req);
  // The path only, never the body (a link code) or the token.
  accessLog_->info("{} {} {} {} {:.3f}ms", options_.logFullAddresses ? LogSafe(client) : ShortenAddress(client),
                   LogSafe(req.method.empty() ? "-" : req.method), LogSafe(req.path), res.status, seconds * 1000.0);
}

std::string AccountsServer::RenderMetrics() const {
  std::string out = "# HELP vaylo_accounts_requests_total Accounts requests answered, by route and status.\n"
                    "# TYPE vaylo_accounts_requests_total counter\n";
  // The index is the numeric value of the Route, so kRoutes must cover every enumerator.
  // Combinations that never occurred are left out of the page.
  for (int r = 0; r < kRoutes; ++r)
    for (std::size_t i = 0; i < kStatuses.size(); ++i) {
      // Counters are read one at a time while requests go on, so one page can mix values from
      // slightly different moments.
      auto n = counts_[static_cast<std::size_t>(r)][i].load(std::memory_order_relaxed);
      if (n == 0) continue;
      out += std::string("vaylo_accounts_requests_total{route=\"") + RouteLabel(static_cast<Route>(r)) +
             "\",status=\"" + (kStatuses[i] ? std::to_string(kStatuses[i]) : "other") + "\"} " + std::to_string(n) +
             "\n";
    }
  return out;
}

}  // namespace vs::accounts
