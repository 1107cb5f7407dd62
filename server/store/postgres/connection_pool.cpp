// The PostgreSQL connection pool: opening connections with the store's defaults,
// preparing its statements, and dropping connections that broke.
#include "server/store/postgres/connection_pool.h"

#include <poll.h>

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

}  // namespace

ConnPtr Connect(const std::string& url) {
  // Defaults first: the expanded URL that follows overrides any of them it sets.
  const char* keys[] = {"connect_timeout", "application_name", "client_encoding",
                        "options",
                        "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "dbname", nullptr};
  // A statement that waits on a lock for more than 5 s fails, and the request gets 503
  // instead of hanging.
  const char* values[] = {"5", "vaylo-server", "UTF8",
                          "-c statement_timeout=5000 -c lock_timeout=5000",
                          "1", "10", "5", "3", url.c_str(), nullptr};
  ConnPtr conn(PQconnectdbParams(keys, values, /*expand_dbname=*/1));
  if (!conn) throw StoreUnavailable("PostgreSQL: out of memory opening a connection");
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw StoreUnavailable("PostgreSQL: cannot connect: " + HideDatabaseSecrets(ErrorText(conn.get(), nullptr), url));
  // Notices ("relation already exists, skipping", a shutdown's last word) are not errors;
  // errors reach the caller through the results.
  PQsetNoticeProcessor(conn.get(), IgnoreNotice, nullptr);
  return conn;
}

std::string ErrorText(PGconn* conn, const PGresult* result) {
  std::string text;
  if (result) text = PQresultErrorMessage(result);
  if (text.empty() && conn) text = PQerrorMessage(conn);
  if (text.empty()) text = "unknown error";
  return OneLine(text);
}

ConnectionPool::ConnectionPool(std::string url, std::vector<Statement> statements,
                               std::size_t maxSize, std::chrono::milliseconds waitLimit)
    : url_(std::move(url)),
      statements_(std::move(statements)),
      maxSize_(maxSize == 0 ? 1 : maxSize),
      waitLimit_(waitLimit) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::~Lease() {
  if (conn_) pool_->Release(std::move(conn_));
}

ConnPtr ConnectionPool::Open() {
  ConnPtr conn = Connect(url_);
  for (const Statement& s : statements_) {
    Result r(PQprepare(conn.get(), s.name, s.sql, static_cast<int>(s.paramTypes.size()),
                       s.paramTypes.data()));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw StoreUnavailable(std::string("PostgreSQL: cannot prepare ") + s.name + ": " +
                             ErrorText(conn.get(), r.get()));
  }
  return conn;
}

ConnectionPool::Lease ConnectionPool::Acquire() {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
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
    return Lease(this, Open(), false);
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
  std::lock_guard lock(mutex_);
  if (keep) {
    idle_.push_back(std::move(conn));
  } else {
    --open_;
    conn.reset();
  }
  freed_.notify_one();
}

Result ConnectionPool::Exec(Lease& lease, const char* statement,
                            const std::vector<const char*>& params) {
  Result r(PQexecPrepared(lease.get(), statement, static_cast<int>(params.size()), params.data(),
                          nullptr, nullptr, 0));
  if (!r) throw StoreUnavailable("PostgreSQL: " + ErrorText(lease.get(), nullptr));
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw StoreUnavailable("PostgreSQL: " + ErrorText(lease.get(), r.get()));
  return r;
}

}  // namespace vs::pg
