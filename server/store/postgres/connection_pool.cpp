// The PostgreSQL connection pool: opening connections with the store's defaults,
// preparing its statements, and dropping connections that broke.
#include "server/store/postgres/connection_pool.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "server/store/database_secrets.h"
#include "server/store/store.h"

namespace vs::pg {

namespace {

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// An idle connection is sent something only when the server is about to close it (a
// shutdown or a terminated backend): one with anything to read is not used again.
bool StillUsable(PGconn* conn) {
  if (PQstatus(conn) != CONNECTION_OK) return false;
  pollfd pfd{PQsocket(conn), POLLIN, 0};
  if (pfd.fd < 0) return false;
  return poll(&pfd, 1, 0) == 0;
}

void IgnoreNotice(void*, const char*) {}

// How much longer than the statement limit we wait for an answer.
constexpr auto kAnswerMargin = std::chrono::milliseconds(500);

}  // namespace

ConnPtr Connect(const std::string& url, std::chrono::milliseconds timeLimit,
                std::chrono::steady_clock::time_point deadline) {
  // Defaults first: the expanded URL that follows overrides any of them it sets.
  const char* keys[] = {"connect_timeout", "application_name", "client_encoding",
                        "options",
                        "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "dbname", nullptr};
  // A statement that runs or waits on a lock longer than the limit fails, and the request
  // gets 503 instead of hanging. libpq's connection limit is in whole seconds, 2 at least.
  const long long ms = timeLimit.count();
  const std::string connectTimeout = std::to_string(std::max<long long>(2, (ms + 999) / 1000));
  const std::string options =
      "-c statement_timeout=" + std::to_string(ms) + " -c lock_timeout=" + std::to_string(ms);
  const char* values[] = {connectTimeout.c_str(), "vaylo-server", "UTF8", options.c_str(),
                          "1", "10", "5", "3", url.c_str(), nullptr};
  if (deadline == std::chrono::steady_clock::time_point::max())
    deadline = std::chrono::steady_clock::now() + std::max(timeLimit, std::chrono::milliseconds(2000));
  // Connected step by step, so that a server that accepts and then says nothing (stopped,
  // overloaded) costs at most until the deadline.
  ConnPtr conn(PQconnectStartParams(keys, values, /*expand_dbname=*/1));
  if (!conn) throw StoreUnavailable("PostgreSQL: out of memory opening a connection");
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  while (PQstatus(conn.get()) != CONNECTION_BAD && step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw StoreUnavailable("PostgreSQL: cannot connect: no answer in time");
    pollfd pfd{PQsocket(conn.get()), static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (pfd.fd < 0) break;
    if (poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000))) == 0) continue;
    step = PQconnectPoll(conn.get());
  }
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw StoreUnavailable("PostgreSQL: cannot connect: " + HideDatabaseSecrets(ErrorText(conn.get(), nullptr), url));
  // Notices ("relation already exists, skipping", a shutdown's last word) are not errors;
  // errors reach the caller through the results.
  PQsetNoticeProcessor(conn.get(), IgnoreNotice, nullptr);
  return conn;
}

Result ExecBefore(PGconn* conn, const char* statement, const std::vector<const char*>& params,
                  std::chrono::steady_clock::time_point deadline, bool& timedOut) {
  timedOut = false;
  if (!PQsendQueryPrepared(conn, statement, static_cast<int>(params.size()), params.data(), nullptr, nullptr, 0))
    return nullptr;
  for (;;) {
    if (!PQconsumeInput(conn)) return nullptr;
    if (!PQisBusy(conn)) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      return nullptr;
    }
    pollfd pfd{PQsocket(conn), POLLIN, 0};
    if (pfd.fd < 0) return nullptr;
    int r = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
    if (r < 0 && errno != EINTR) return nullptr;
  }
  // One statement: one result, then null. An error among them wins.
  Result first;
  while (PGresult* r = PQgetResult(conn)) {
    Result next(r);
    const ExecStatusType st = PQresultStatus(r);
    if (!first || st == PGRES_FATAL_ERROR) first = std::move(next);
  }
  return first;
}

std::string ErrorText(PGconn* conn, const PGresult* result) {
  std::string text;
  if (result) text = PQresultErrorMessage(result);
  if (text.empty() && conn) text = PQerrorMessage(conn);
  if (text.empty()) text = "unknown error";
  return OneLine(text);
}

ConnectionPool::ConnectionPool(std::string url, std::vector<Statement> statements,
                               std::size_t maxSize, std::chrono::milliseconds waitLimit,
                               std::chrono::milliseconds timeLimit)
    : url_(std::move(url)),
      statements_(std::move(statements)),
      maxSize_(maxSize == 0 ? 1 : maxSize),
      waitLimit_(waitLimit),
      timeLimit_(timeLimit) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::~Lease() {
  if (conn_) pool_->Release(std::move(conn_));
}

ConnPtr ConnectionPool::Open(std::chrono::steady_clock::time_point deadline) {
  ConnPtr conn = Connect(url_, timeLimit_, deadline);
  for (const Statement& s : statements_) {
    if (!PQsendPrepare(conn.get(), s.name, s.sql, static_cast<int>(s.paramTypes.size()), s.paramTypes.data()))
      throw StoreUnavailable(std::string("PostgreSQL: cannot prepare ") + s.name + ": " + ErrorText(conn.get(), nullptr));
    Result r;
    for (;;) {
      if (!PQconsumeInput(conn.get())) break;
      if (!PQisBusy(conn.get())) {
        while (PGresult* x = PQgetResult(conn.get()))
          if (!r) r.reset(x); else PQclear(x);
        break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw StoreUnavailable("PostgreSQL: no answer in time while preparing");
      pollfd pfd{PQsocket(conn.get()), POLLIN, 0};
      poll(&pfd, 1, static_cast<int>(left.count() + 1));
    }
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw StoreUnavailable(std::string("PostgreSQL: cannot prepare ") + s.name + ": " +
                             ErrorText(conn.get(), r.get()));
  }
  return conn;
}

ConnectionPool::Lease ConnectionPool::Acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::min(wait, waitLimit_);
  for (;;) {
    while (!idle_.empty()) {
      ConnPtr conn = std::move(idle_.back());
      idle_.pop_back();
      if (StillUsable(conn.get())) return Lease(this, std::move(conn), true);
      --open_;  // broken while idle: dropped here
    }
    if (open_ < maxSize_) break;
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
        open_ >= maxSize_)
      throw StoreUnavailable("PostgreSQL: every connection of the pool is busy");
  }
  ++open_;
  lock.unlock();
  try {
    // Opening a connection gets the caller's own time, no less than a statement's.
    return Lease(this, Open(std::max(deadline, start + std::min(wait, timeLimit_ + kAnswerMargin))), false);
  } catch (...) {
    lock.lock();
    --open_;
    freed_.notify_one();
    throw;
  }
}

void ConnectionPool::Release(ConnPtr conn) {
  const bool keep =
      PQstatus(conn.get()) == CONNECTION_OK && PQtransactionStatus(conn.get()) == PQTRANS_IDLE;
  // A dropped connection is closed outside the lock: a server that stopped answering
  // must not hold up the others.
  if (!keep) conn.reset();
  std::lock_guard lock(mutex_);
  if (keep)
    idle_.push_back(std::move(conn));
  else
    --open_;
  freed_.notify_one();
}

Result ConnectionPool::Exec(Lease& lease, const char* statement,
                            const std::vector<const char*>& params, std::chrono::milliseconds limit) {
  // The database ends a statement at its own limit; our wait ends a little later, for a
  // server that cannot even do that (stopped, or cut off).
  const auto wait = limit == std::chrono::milliseconds::max() ? timeLimit_ + kAnswerMargin : limit;
  bool timedOut = false;
  Result r = ExecBefore(lease.get(), statement, params, std::chrono::steady_clock::now() + wait, timedOut);
  if (timedOut) throw StoreUnavailable("PostgreSQL: no answer within " + std::to_string(wait.count()) + " ms");
  if (!r) throw StoreUnavailable("PostgreSQL: " + ErrorText(lease.get(), nullptr));
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw StoreUnavailable("PostgreSQL: " + ErrorText(lease.get(), r.get()));
  return r;
}

}  // namespace vs::pg
