// Answers of the replays' scripts. Tickets are answered on the I/O thread (the key is in
// memory); everything that reads or writes the database runs on the worker threads.
#include "server/replays/replays_service.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "common/daily_course.h"

namespace vs {

namespace {

// This bounds Board.php's list alone; the daily low and the page's daily board use
// options_.listLength instead.
constexpr int kBoardListLength = 50;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only error bodies get a closing newline. A 200 body goes out exactly as built, since the
// scripts' answers are data.
void Text(http::Response& res, int status, std::string body) {
  res.status = status;
  if (!body.empty() && body.back() != '\n' && status >= 400) body += '\n';
  res.body = std::move(body);
  res.contentType = "text/plain; charset=utf-8";
}

// The day a request names (`day=`), or today; "" when it names something else.
std::string DayOf(const http::Request& req) {
  const std::string day = QueryParam(req.target, "day");
  if (day.empty()) return daily::Today();
  // Callers turn the empty result into a 400, so a misspelt day is refused and not answered with
  // today's board.
  return daily::IsDay(day) ? day : "";
}

}  // namespace

// The first pair whose decoded name matches wins. For "/b?board=daily&day=2024-01-02" and "day",
// the first pass reads "board=daily", drops those 11 characters and the "&", and the second pass
// returns the date. An absent parameter, an empty one and one that cannot be decoded all give "",
// so callers cannot tell them apart.
std::string QueryParam(const std::string& target, const std::string& name) {
  const auto q = target.find('?');
  if (q == std::string::npos) return "";
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    // On the last pair amp is npos, and substr then takes all that is left.
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    // A pair without "=" is skipped, and a name that fails to decode equals no name.
    if (eq != std::string_view::npos && FormDecode(pair.substr(0, eq)) == name)
      return FormDecode(pair.substr(eq + 1)).value_or("");
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return "";
}

ReplaysService::ReplaysService(const ServerOptions& options, ReplayStore& store, ReplayRules rules,
                               VerifyWorkers* workers, AddressResolver resolver)
    : options_(options),
      base_(NormaliseBasePath(options.basePath)),
      store_(store),
      rules_(std::move(rules)),
      workers_(workers),
      resolver_(std::move(resolver)),
      ticketLimiter_(options.submitRate, options.submitBurst),
      replayLimiter_(options.submitRate, options.submitBurst),
      readLimiter_(options.readRate, options.readBurst) {
  // The key is tried for here so that tickets can normally be answered on the I/O thread from the
  // first request. A failure must not stop the server from starting: Answer and Submit call
  // Tickets(true) again later.
  try {
    Tickets(true);
  } catch (const std::exception& e) {
    // A database that cannot be written yet: the key is made once it can.
    spdlog::warn("the run tickets' key is not there yet: {}", e.what());
  }
  // The thread starts last, when the members Retain uses are built. With a retention of 0 days or
  // less there is no thread, which is why the destructor asks joinable() first.
  if (options_.replayRetentionDays > 0) retainer_ = std::thread([this] { Retain(); });
}

// With `load` false this neither locks nor touches the database, so the I/O thread may call it and
// must expect null. With `load` true it returns a usable pointer or throws. Once set, tickets_ is
// not replaced, so the pointer stays good for the life of the service.
const RunTickets* ReplaysService::Tickets(bool load) {
  if (const RunTickets* t = ticketsReady_.load()) return t;
  if (!load) return nullptr;
  std::lock_guard lock(ticketsMutex_);
  // Checked again under the lock, because several workers can pass the first test together and
  // only one should build the tickets. The new key is just an offer: the key that Secret returns
  // is the one used.
  if (!tickets_) tickets_ = std::make_unique<RunTickets>(store_.Secret("run_ticket_key", RunTickets::NewKey()));
  // Published only after the object is complete, as readers on the fast path take no lock.
  ticketsReady_.store(tickets_.get());
  return tickets_.get();
}

ReplaysService::~ReplaysService() {
  {
    // stop_ changes under the mutex so that Retain cannot test it, miss the wake-up and then sleep
    // for an hour while join() waits.
    std::lock_guard lock(retainMutex_);
    stop_ = true;
  }
  retainWake_.notify_all();
  if (retainer_.joinable()) retainer_.join();
}

// The first pass runs at once at start, then one follows each hourly wait. A failed pass is only
// logged, and the next one covers the same replays.
void ReplaysService::Retain() {
  std::unique_lock lock(retainMutex_);
  while (!stop_) {
    // The database work runs unlocked so that the destructor can set stop_ meanwhile.
    lock.unlock();
    try {
      // The cast comes before the multiplication because 25 days are already 2,160,000,000 ms,
      // more than a 32-bit int holds. With 7 days the limit lies 604,800,000 ms before now.
      const std::int64_t before = NowMs() - static_cast<std::int64_t>(options_.replayRetentionDays) * 86'400'000;
      if (int n = store_.RemoveOlder(before); n > 0) spdlog::info("removed {} replays past their retention", n);
    } catch (const std::exception& e) {
      spdlog::warn("replay retention: {}", e.what());
    }
    lock.lock();
    // The predicate is tested before sleeping, so a stop set during the removal ends the loop
    // without the hour's wait.
    retainWake_.wait_for(lock, std::chrono::hours(1), [this] { return stop_; });
  }
}

Script ReplaysService::ScriptOf(const std::string& path) const {
  // rfind with position 0 is a prefix test. File relies on it: it cuts base_ and "replay/" off the
  // path without looking again.
  if (path.rfind(base_, 0) != 0) return Script::Other;
  const std::string_view rest = std::string_view(path).substr(base_.size());
  if (rest == "RunTicket.php") return Script::RunTicket;
  if (rest == "SubmitReplay.php") return Script::SubmitReplay;
  if (rest == "ReplayStatus.php") return Script::ReplayStatus;
  if (rest == "Board.php") return Script::BoardList;
  if (rest == "GetDailyLowScore.php") return Script::DailyLow;
  if (rest == "GetDailyWinner.php") return Script::DailyWinner;
  if (rest.rfind("replay/", 0) == 0) return Script::ReplayFile;
  return Script::Other;
}

// True means the 429 is already written and the caller must stop. Take gives 0 when the request
// may pass, otherwise the seconds to wait, which go into both the header and the text.
bool ReplaysService::Limited(RateLimiter& limiter, const http::Request& req, http::Response& res) {
  if (!limiter.enabled()) return false;
  const int wait = limiter.Take(RateKey(resolver_.ClientOf(req.peer, req.All("X-Forwarded-For"))));
  if (wait == 0) return false;
  res.Set("Retry-After", std::to_string(wait));
  Text(res, 429, "too many requests; try again in " + std::to_string(wait) + " s");
  return true;
}

// Decided from the method and path alone, so it can be asked before a body is there. A GET of
// SubmitReplay.php keeps the caller's own limit.
std::size_t ReplaysService::BodyBytesFor(const http::Request& head, std::size_t otherwise) const {
  if (head.method == "POST" && ScriptOf(head.path) == Script::SubmitReplay) return rules_.MaxFormBytes();
  return otherwise;
}

// Done means `res` is complete; Workers means Answer must still be called for the same request.
// Method and rate are checked here and not again in Answer, so Answer relies on this having run
// first.
http::Lane ReplaysService::AnswerAtOnce(Script script, const http::Request& req, http::Response& res) {
  const bool post = script == Script::RunTicket || script == Script::SubmitReplay;
  // A GET of SubmitReplay.php fails the first half (post is true, the method is not POST), and so
  // does a POST to Board.php. The second half refuses methods such as PUT on the reading scripts,
  // where both sides of the first are false.
  if (post != (req.method == "POST") || (!post && req.method != "GET" && req.method != "HEAD")) {
    res.Set("Allow", post ? "POST" : "GET, HEAD");
    Text(res, 405, post ? "this script takes a POST form" : "method not allowed here");
    return http::Lane::Done;
  }
  if (script == Script::RunTicket) {
    // The limiter is charged before the key is looked for, so a ticket request passed on to the
    // workers is counted once.
    if (Limited(ticketLimiter_, req, res)) return http::Lane::Done;
    const RunTickets* tickets = Tickets(false);
    if (!tickets) return http::Lane::Workers;  // its key is read from the database first
    IssueTicket(req, res, *tickets);
    return http::Lane::Done;
  }
  // Submissions have their own limiter, so reading boards does not use up a client's allowance for
  // sending replays.
  if (Limited(script == Script::SubmitReplay ? replayLimiter_ : readLimiter_, req, res)) return http::Lane::Done;
  return http::Lane::Workers;
}

// The body must be a form with the single field "scr". With any other content type, a second field
// or a value that cannot be decoded, `value` stays empty and goes to the same SharedValue check as
// a wrong one.
void ReplaysService::IssueTicket(const http::Request& req, http::Response& res, const RunTickets& tickets) {
  std::string value;
  if (IsFormContentType(req.Get("Content-Type")) && req.body.rfind("scr=", 0) == 0 &&
      req.body.find('&') == std::string::npos)
    value = FormDecode(std::string_view(req.body).substr(4)).value_or("");
  if (!rules_.SharedValue(value)) return Text(res, 403, "the request value is missing or wrong");
  Text(res, 200, tickets.Issue(NowMs()));
}

void ReplaysService::Answer(Script script, const http::Request& req, http::Response& res) {
  switch (script) {
    // A ticket request gets here only when AnswerAtOnce found no key in memory. Tickets(true)
    // throws rather than return null, so the dereference holds.
    case Script::RunTicket: return IssueTicket(req, res, *Tickets(true));
    case Script::SubmitReplay: return Submit(req, res);
    case Script::ReplayStatus: return Status(req, res);
    case Script::BoardList: return BoardList(req, res);
    case Script::DailyLow: return DailyLow(req, res);
    case Script::DailyWinner: return DailyWinner(req, res);
    case Script::ReplayFile: return File(req, res);
    default: Text(res, 404, "no such script");
  }
}

// The order is rules, room in the queue, then storing. Only the stored replay uses up its ticket's
// nonce.
void ReplaysService::Submit(const http::Request& req, http::Response& res) {
  // 202 is the one status that means accepted; any other is passed to the client together with its
  // reason.
  ReplayVerdict v = rules_.Check(req.Get("Content-Type"), req.body, *Tickets(true), NowMs());
  if (v.status != 202) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    Text(res, v.status, v.reason);
    return;
  }
  // A replay can be accepted and yet not be playable by the verifier; v.unverifiable then says
  // why. It is kept under that status, skips the queue limit and wakes no worker.
  const bool verifiable = v.unverifiable.empty();
  // Tested before Add, so a client told to come back after 60 s can send the same ticket again.
  if (verifiable && store_.Waiting() >= options_.verifyQueue) {
    queueFull_.fetch_add(1, std::memory_order_relaxed);
    res.Set("Retry-After", "60");
    Text(res, 503, "the verification queue is full; try again later");
    return;
  }
  NewReplay r;
  r.board = v.board;
  r.name = v.name;
  r.claimed = v.claimed;
  r.bytes = std::move(v.bytes);
  r.nonce = v.nonce;
  r.status = verifiable ? "pending" : "unverifiable";
  r.reason = v.unverifiable;
  r.nowMs = NowMs();
  std::optional<std::int64_t> id = store_.Add(r);
  // Add gives no id when the nonce is already stored, which is what makes a ticket single-use.
  if (!id) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    Text(res, 400, "the run ticket was used before");
    return;
  }
  (verifiable ? queued_ : keptUnverifiable_).fetch_add(1, std::memory_order_relaxed);
  // Without workers here the replay stays "pending" in the database for another process to claim.
  if (verifiable && workers_) workers_->Poke();
  res.status = 202;
  res.contentType = "text/plain; charset=utf-8";
  res.body = (verifiable ? "queued " : "unverifiable ") + std::to_string(*id);
}

void ReplaysService::Status(const http::Request& req, http::Response& res) {
  const std::string id = QueryParam(req.target, "id");
  // At most 18 digits, because every such number fits in 64 bits and stoll cannot overflow. A
  // malformed id gets the same 404 as an unknown one.
  bool digits = !id.empty() && id.size() <= 18;
  for (char c : id) digits = digits && c >= '0' && c <= '9';
  std::optional<ReplayStatus> s;
  if (digits) s = store_.Status(std::stoll(id));
  if (!s) {
    Text(res, 404, "no such replay");
    return;
  }
  // "running" is shown as "pending", so clients see one word until there is an answer. The reason
  // is added only to the other final states, as in "rejected" followed by its text.
  const std::string word = s->status == "running" ? "pending" : s->status;
  Text(res, 200, s->reason.empty() || word == "pending" || word == "verified" ? word : word + " " + s->reason);
}

void ReplaysService::BoardList(const http::Request& req, http::Response& res) {
  const std::string board = QueryParam(req.target, "board");
  std::string key;
  if (board == "daily") {
    const std::string day = DayOf(req);
    if (day.empty()) return Text(res, 400, "day must be a date written YYYY-MM-DD");
    key = DailyBoardKey(day);
  } else if (BoardFromName(board)) {
    // A day on another board is refused rather than ignored, so the client does not take the list
    // for that day's.
    if (!QueryParam(req.target, "day").empty()) return Text(res, 400, "only the daily board has days");
    key = board;
  } else {
    return Text(res, 400, "board must be normal, rain, campaign or daily");
  }
  std::string out;
  // Each entry is four fields, each ended by "|", with nothing between entries. A verified score
  // reads "Ann|1200|v|37|", and one with neither mark nor replay "Ann|1200|||", so a reader can
  // count in fours.
  for (const Entry& e : store_.Top(key, kBoardListLength)) {
    out += e.name + "|" + std::to_string(e.score) + "|" + (e.verified ? "v" : "") + "|" +
           (e.replayId > 0 ? std::to_string(e.replayId) : "") + "|";
  }
  Text(res, 200, out);
}

void ReplaysService::DailyLow(const http::Request& req, http::Response& res) {
  const std::string day = DayOf(req);
  if (day.empty()) return Text(res, 400, "day must be a date written YYYY-MM-DD");
  Text(res, 200, std::to_string(store_.Low(DailyBoardKey(day), options_.listLength)));
}

void ReplaysService::DailyWinner(const http::Request& req, http::Response& res) {
  const std::string day = DayOf(req);
  if (day.empty()) return Text(res, 400, "day must be a date written YYYY-MM-DD");
  // The winner is that of the day before the one named: day=2024-01-02 gives the top of
  // 2024-01-01. When nobody played, the answer is a 200 with an empty body.
  const std::vector<Entry> top = store_.Top(DailyBoardKey(daily::PreviousDay(day)), 1);
  if (top.empty()) return Text(res, 200, "");
  const Entry& e = top[0];
  Text(res, 200, e.name + "|" + std::to_string(e.score) + "|" + (e.replayId > 0 ? std::to_string(e.replayId) : ""));
}

// The submission counters move only in Submit, so requests stopped by the method check or a rate
// limit do not appear. A nonce used twice counts as "refused".
std::string ReplaysService::RenderMetrics() const {
  std::string out = "# HELP vaylo_replay_submissions_total Replays submitted, by answer.\n"
                    "# TYPE vaylo_replay_submissions_total counter\n";
  const std::pair<const char*, const std::atomic<std::uint64_t>*> answers[] = {
      {"queued", &queued_}, {"unverifiable", &keptUnverifiable_}, {"refused", &refused_}, {"queue_full", &queueFull_}};
  for (auto [label, n] : answers)
    out += std::string("vaylo_replay_submissions_total{answer=\"") + label + "\"} " + std::to_string(n->load()) + "\n";
  // Without workers the verification metrics are left out, not reported as zero.
  if (!workers_) return out;
  const VerifyWorkers::Counts& c = workers_->counts();
  out += "# HELP vaylo_verifications_total Replays this process's verifiers answered, by status (retried: given back).\n"
         "# TYPE vaylo_verifications_total counter\n";
  const std::pair<const char*, const std::atomic<std::uint64_t>*> statuses[] = {
      {"verified", &c.verified}, {"rejected", &c.rejected}, {"unverifiable", &c.unverifiable}, {"retried", &c.retried}};
  for (auto [label, n] : statuses)
    out += std::string("vaylo_verifications_total{status=\"") + label + "\"} " + std::to_string(n->load()) + "\n";
  out += "# HELP vaylo_verifications_running Verifiers of this process playing a replay now.\n"
         "# TYPE vaylo_verifications_running gauge\n"
         "vaylo_verifications_running " + std::to_string(workers_->running()) + "\n";
  return out;
}

DailyPage ReplaysService::DailyForPage() {
  DailyPage page;
  // The day is read once, so the board and the winner stay one day apart even if midnight passes
  // between the two queries.
  page.day = daily::Today();
  // If the second query fails, the board already read is still shown. Only StoreUnavailable is
  // caught here; other exceptions reach the caller.
  try {
    page.today = store_.Top(DailyBoardKey(page.day), options_.listLength);
    std::vector<Entry> best = store_.Top(DailyBoardKey(daily::PreviousDay(page.day)), 1);
    if (!best.empty()) page.winner = best[0];
  } catch (const StoreUnavailable& e) {
    spdlog::warn("page: {}", e.what());
  }
  return page;
}

void ReplaysService::File(const http::Request& req, http::Response& res) {
  const std::string_view name = std::string_view(req.path).substr(base_.size() + 7);  // after "replay/"
  std::string_view id = name;
  // More than five characters means at least one stands before ".vrep". For "37.vrep" the id left
  // is "37".
  bool ok = id.size() > 5 && id.substr(id.size() - 5) == ".vrep";
  if (ok) id.remove_suffix(5);
  ok = ok && !id.empty() && id.size() <= 18;
  for (char c : id) ok = ok && c >= '0' && c <= '9';
  std::optional<std::pair<std::string, std::string>> file;
  if (ok) file = store_.Bytes(std::stoll(std::string(id)));
  if (!file) return Text(res, 404, "no such replay");
  std::string board = file->second;
  // The board's key can hold colons, which are replaced for the file name: "a:b" becomes "a-b".
  for (char& c : board)
    if (c == ':') c = '-';
  res.status = 200;
  res.contentType = "application/octet-stream";
  res.Set("Content-Disposition", "attachment; filename=\"vaylo-" + board + "-" + std::string(id) + ".vrep\"");
  res.body = std::move(file->first);
}

}  // namespace vs
