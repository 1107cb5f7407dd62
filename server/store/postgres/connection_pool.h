// Connections to PostgreSQL for the store: a small pool shared by the server's worker
// threads, each connection with the store's statements prepared on it. A connection that
// breaks is dropped; the next call opens a new one, so the store recovers by itself when
// the database comes back.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vs::pg {

// Frees a result when it goes out of scope.
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;

// Opens one connection to `url` with the store's defaults (the time limits of statements,
// locks and the connection itself, UTF-8, the application name); the URL's own settings
// win over these defaults. Throws StoreUnavailable with libpq's message (with the URL's
// password blotted out).
// Gives up at `deadline` (default: the time limit, 2 s at least).
ConnPtr Connect(const std::string& url, std::chrono::milliseconds timeLimit = std::chrono::milliseconds(2000),
                std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Runs a prepared statement and waits for its answer at most until `deadline`: a
// database that stopped answering (a frozen server, a lost network) costs the caller
// that long, not for ever. Null with `timedOut` set when the time is over; the
// connection is then in an unknown state and must be dropped.
Result ExecBefore(PGconn* conn, const char* statement, const std::vector<const char*>& params,
                  std::chrono::steady_clock::time_point deadline, bool& timedOut);

// The message of a failed result or connection on one line, for errors and logs.
std::string ErrorText(PGconn* conn, const PGresult* result);

// A statement the store prepares on every connection it opens.
struct Statement {
  const char* name;
  const char* sql;
  std::vector<unsigned int> paramTypes;  // OIDs, one per $n
};

// The pool. Acquire() hands out a connection for one call and takes it back when the
// lease ends; at most `maxSize` connections are open at once and a caller waits for a
// free one up to `waitLimit`.
class ConnectionPool {
 public:
  // `waitLimit`: the longest a caller waits for a free connection; `timeLimit`: for a
  // statement's answer (the database's own statement_timeout is set to it too).
  ConnectionPool(std::string url, std::vector<Statement> statements, std::size_t maxSize,
                 std::chrono::milliseconds waitLimit, std::chrono::milliseconds timeLimit);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  class Lease {
   public:
    Lease(ConnectionPool* pool, ConnPtr conn, bool reused)
        : pool_(pool), conn_(std::move(conn)), reused_(reused) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    PGconn* get() const { return conn_.get(); }
    // Whether the connection was opened earlier and sat idle in the pool.
    bool reused() const { return reused_; }

   private:
    ConnectionPool* pool_;
    ConnPtr conn_;
    bool reused_;
  };

  // Throws StoreUnavailable when no connection can be opened or none frees up in time
  // (`wait`, when shorter than the pool's own limit).
  Lease Acquire(std::chrono::milliseconds wait = std::chrono::milliseconds::max());

  // Runs a prepared statement with text parameters (nullptr for SQL NULL), waiting for
  // the answer at most `limit` (default: the pool's). A broken connection is dropped with
  // its lease; any failure throws StoreUnavailable.
  Result Exec(Lease& lease, const char* statement, const std::vector<const char*>& params,
              std::chrono::milliseconds limit = std::chrono::milliseconds::max());

 private:
  void Release(ConnPtr conn);
  ConnPtr Open(std::chrono::steady_clock::time_point deadline);

  std::string url_;
  std::vector<Statement> statements_;
  std::size_t maxSize_;
  std::chrono::milliseconds waitLimit_;
  std::chrono::milliseconds timeLimit_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<ConnPtr> idle_;
  std::size_t open_ = 0;  // idle plus leased
};

}  // namespace vs::pg
