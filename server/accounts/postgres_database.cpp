// The accounts on PostgreSQL: the boards' pool class with the accounts' statements
// prepared on each connection; saved games in bytea, sent and read as hex text.
#include <libpq-fe.h>

#include <stdexcept>

#include "server/accounts/database.h"
#include "server/store/postgres/bytea.h"
#include "server/store/postgres/connection_pool.h"
#include "server/store/store.h"

namespace vs::accounts {

namespace {

using pg::kByteaOid;
// Not the boards' key: the two migrations may run side by side.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7317004212)";

// One step of the schema; its text may hold several statements, which PQexec runs in turn.
struct Migration {
  int version;
  const char* sql;
};

// Migrate runs these in array order, so keep versions ascending and add new ones at the end. A new
// database runs 1 and 2, while one at version 1 runs only 2; editing an entry already applied
// changes nothing there.
constexpr Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE accounts (
  id         bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  created_at bigint NOT NULL
);
CREATE TABLE account_devices (
  id         bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id bigint NOT NULL REFERENCES accounts(id),
  token_hash text   NOT NULL UNIQUE,
  name       text   NOT NULL,
  created_at bigint NOT NULL,
  last_seen  bigint NOT NULL
);
CREATE INDEX account_devices_account ON account_devices (account_id);
CREATE TABLE account_link_codes (
  code_hash  text   PRIMARY KEY,
  account_id bigint NOT NULL REFERENCES accounts(id),
  expires_at bigint NOT NULL
);
CREATE TABLE account_saves (
  account_id  bigint NOT NULL REFERENCES accounts(id),
  name        text   NOT NULL,
  bytes       bytea  NOT NULL,
  played_ms   bigint NOT NULL,
  description text   NOT NULL,
  version     bigint NOT NULL,
  updated_at  bigint NOT NULL,
  PRIMARY KEY (account_id, name)
);
CREATE TABLE account_achievements (
  account_id  bigint NOT NULL REFERENCES accounts(id),
  id          text   NOT NULL,
  unlocked_at bigint NOT NULL,
  PRIMARY KEY (account_id, id)
);
)sql"},
    // Link codes are kept as an HMAC under a key of this table: the codes stored as plain
    // hashes before cannot be matched any more.
    {2, R"sql(
CREATE TABLE account_secrets (
  name  text PRIMARY KEY,
  value text NOT NULL
);
DELETE FROM account_link_codes;
)sql"},
};
// Must equal the last migration's version, because Migrate records this number. With a migration 3
// and this left at 2, every start would run 3 again.
constexpr int kVersion = 2;

// Accepts both success statuses because the lock is a SELECT that returns a row, while the schema
// statements return none. A null result, which libpq gives when it runs out of memory, counts as a
// failure.
void Exec(PGconn* conn, const std::string& sql) {
  pg::Result r(PQexec(conn, sql.c_str()));
  const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error("PostgreSQL accounts schema: " + pg::ErrorText(conn, r.get()));
}

// Everything runs in one transaction, and PostgreSQL rolls back table changes too, so a failed
// migration leaves the old schema and version. The advisory lock lasts until that transaction
// ends: a second server starting meanwhile waits, then reads the version the first one wrote.
void Migrate(PGconn* conn) {
  Exec(conn, "BEGIN");
  try {
    Exec(conn, kMigrationLock);
    Exec(conn, "CREATE TABLE IF NOT EXISTS accounts_schema (version integer NOT NULL)");
    pg::Result r(PQexec(conn, "SELECT version FROM accounts_schema"));
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
      throw std::runtime_error("PostgreSQL accounts schema: " + pg::ErrorText(conn, r.get()));
    // No row means the table was only just created, so version 0 makes every migration run.
    int version = PQntuples(r.get()) == 0 ? 0 : std::stoi(PQgetvalue(r.get(), 0, 0));
    if (version > kVersion)
      throw std::runtime_error("the accounts' schema is version " + std::to_string(version) +
                               ", newer than this server knows (" + std::to_string(kVersion) +
                               "): upgrade the server");
    for (const Migration& m : kMigrations)
      if (m.version > version) Exec(conn, m.sql);
    // Deleting and inserting keeps exactly one row, whether or not there was one before.
    Exec(conn, "DELETE FROM accounts_schema");
    Exec(conn, "INSERT INTO accounts_schema (version) VALUES (" + std::to_string(kVersion) + ")");
    Exec(conn, "COMMIT");
  } catch (...) {
    // The result of the rollback is ignored so that the caller gets the error that caused it.
    pg::Result r(PQexec(conn, "ROLLBACK"));
    throw;
  }
}

// The pool runs statements by name, so the transaction commands and the health check are
// registered beside the accounts' own.
std::vector<pg::Statement> PoolStatements() {
  std::vector<pg::Statement> out;
  for (const Statement& s : AllStatements()) out.push_back({s.name, s.sql, {}});
  out.push_back({"accounts_ping", "SELECT 1", {}});
  out.push_back({"accounts_begin", "BEGIN", {}});
  out.push_back({"accounts_commit", "COMMIT", {}});
  out.push_back({"accounts_rollback", "ROLLBACK", {}});
  return out;
}

class PostgresDatabase final : public Database {
 public:
  // The schema is migrated on a connection of its own before the pool exists, because PostgreSQL
  // cannot prepare a statement whose tables are missing. That order is why pool_ is a pointer
  // filled in the body.
  PostgresDatabase(const std::string& url, std::chrono::milliseconds timeLimit, std::chrono::milliseconds healthLimit)
      : healthLimit_(healthLimit) {
    {
      pg::ConnPtr conn = pg::Connect(url, timeLimit);
      Migrate(conn.get());
    }
    pool_ = std::make_unique<pg::ConnectionPool>(url, PoolStatements(), 8, timeLimit, timeLimit);
  }

  // Each call takes its own lease, so two calls may use different connections and cannot share a
  // transaction; RunTogether is for that.
  std::vector<Row> Run(const Statement& st, const std::vector<Value>& params) override {
    auto lease = pool_->Acquire();
    return RunOn(lease, st, params);
  }

  // One lease serves from begin to commit, since a transaction belongs to its connection. Rows
  // returned by the steps are dropped.
  void RunTogether(const std::vector<Step>& steps) override {
    auto lease = pool_->Acquire();
    pool_->Exec(lease, "accounts_begin", {});
    try {
      for (const Step& step : steps) RunOn(lease, *step.statement, step.params);
      pool_->Exec(lease, "accounts_commit", {});
    } catch (const StoreUnavailable&) {
      // The connection goes back to the pool outside any transaction (a broken one is
      // dropped with its lease).
      try {
        if (PQstatus(lease.get()) == CONNECTION_OK) pool_->Exec(lease, "accounts_rollback", {});
      } catch (const StoreUnavailable&) {
      }
      // Rethrows the error of the failed step; one from the rollback has already been swallowed by
      // the inner handler.
      throw;
    }
  }

  // The health limit applies both to getting a connection and to the ping, and a failure becomes
  // false instead of an exception.
  bool Healthy() override {
    try {
      auto lease = pool_->Acquire(healthLimit_);
      pool_->Exec(lease, "accounts_ping", {}, healthLimit_);
      return true;
    } catch (const StoreUnavailable&) {
      return false;
    }
  }

  // AccountsStore::DeleteAccount compares this exact text to decide whether to lock the account's
  // row, so changing it would drop that lock.
  std::string EngineName() const override { return "postgresql"; }

 private:
  std::vector<Row> RunOn(pg::ConnectionPool::Lease& lease, const Statement& st, const std::vector<Value>& params) {
    std::vector<std::string> texts;
    texts.reserve(params.size());
    // Parameters are passed as C strings, which end at the first zero byte, so raw bytes have to
    // go as hex.
    for (const Value& v : params) texts.push_back(v.blob ? pg::ToByteaHex(v.text) : v.text);
    // Pointers are taken only once `texts` is complete and must not outlive it: a string that
    // moves can leave its old c_str() dangling.
    std::vector<const char*> ptrs;
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
    pg::Result r = pool_->Exec(lease, st.name, ptrs);
    std::vector<Row> rows;
    const int n = PQntuples(r.get()), cols = PQnfields(r.get());
    for (int i = 0; i < n; ++i) {
      Row row;
      for (int c = 0; c < cols; ++c) {
        const char* v = PQgetvalue(r.get(), i, c);
        const int len = PQgetlength(r.get(), i, c);
        // Only non-null bytea columns are decoded from hex. A NULL of any type comes out as an
        // empty string, because libpq gives it length 0.
        row.push_back(PQftype(r.get(), c) == kByteaOid && !PQgetisnull(r.get(), i, c) ? pg::FromByteaHex(v, len)
                                                                                         : std::string(v, len));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::chrono::milliseconds healthLimit_;
  std::unique_ptr<pg::ConnectionPool> pool_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgresDatabase(const std::string& url, std::chrono::milliseconds timeLimit,
                                               std::chrono::milliseconds healthLimit) {
  return std::make_unique<PostgresDatabase>(url, timeLimit, healthLimit);
}

}  // namespace vs::accounts
