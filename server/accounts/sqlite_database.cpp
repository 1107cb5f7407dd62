// The accounts on SQLite: one connection to the boards' file (WAL, so the boards' readers
// go on), used by one call at a time; statements prepared once.
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "server/accounts/database.h"
#include "server/store/store.h"

namespace vs::accounts {

namespace {

// Each entry moves the accounts' schema from its index to the next version.
const char* const kMigrations[] = {
    "CREATE TABLE accounts(id INTEGER PRIMARY KEY, created_at INTEGER NOT NULL);"
    "CREATE TABLE account_devices("
    "  id INTEGER PRIMARY KEY,"
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  token_hash TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL,"
    "  last_seen INTEGER NOT NULL);"
    "CREATE INDEX account_devices_account ON account_devices(account_id);"
    "CREATE TABLE account_link_codes("
    "  code_hash TEXT PRIMARY KEY,"
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  expires_at INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE account_saves("
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  name TEXT NOT NULL,"
    "  bytes BLOB NOT NULL,"
    "  played_ms INTEGER NOT NULL,"
    "  description TEXT NOT NULL,"
    "  version INTEGER NOT NULL,"
    "  updated_at INTEGER NOT NULL,"
    "  PRIMARY KEY(account_id, name));"
    "CREATE TABLE account_achievements("
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  id TEXT NOT NULL,"
    "  unlocked_at INTEGER NOT NULL,"
    "  PRIMARY KEY(account_id, id)) WITHOUT ROWID;",
    // Link codes are kept as an HMAC under a key of this table: the codes stored as
    // plain hashes before cannot be matched any more.
    "CREATE TABLE account_secrets(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "DELETE FROM account_link_codes;",
    // Account and device numbers are never given again (AUTOINCREMENT): without it the
    // largest one, deleted, went to the next new account, and a request still under way
    // for the deleted account would land in that one. The rows keep their numbers.
    "CREATE TABLE accounts_next(id INTEGER PRIMARY KEY AUTOINCREMENT, created_at INTEGER NOT NULL);"
    "INSERT INTO accounts_next(id, created_at) SELECT id, created_at FROM accounts;"
    "DROP TABLE accounts;"
    "ALTER TABLE accounts_next RENAME TO accounts;"
    "CREATE TABLE account_devices_next("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  token_hash TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL,"
    "  last_seen INTEGER NOT NULL);"
    "INSERT INTO account_devices_next(id, account_id, token_hash, name, created_at, last_seen) "
    "  SELECT id, account_id, token_hash, name, created_at, last_seen FROM account_devices;"
    "DROP TABLE account_devices;"
    "ALTER TABLE account_devices_next RENAME TO account_devices;"
    "CREATE INDEX account_devices_account ON account_devices(account_id);",
};
constexpr int kVersion = static_cast<int>(std::size(kMigrations));

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw StoreUnavailable("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// "$1" placeholders as SQLite's "?1".
std::string SqliteText(const char* sql) {
  std::string out = sql;
  for (char& c : out)
    if (c == '$') c = '?';
  return out;
}

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(const std::string& path, std::chrono::milliseconds timeLimit) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open the database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(timeLimit.count()));
    try {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=NORMAL");
      Migrate();
      // A row written for an account deleted meanwhile is refused, as on PostgreSQL
      // (after the migrations, which rebuild tables that others refer to).
      Exec("PRAGMA foreign_keys=ON");
    } catch (const std::exception& e) {
      sqlite3_close(db_);
      throw std::runtime_error(std::string("accounts schema: ") + e.what());
    }
  }
  ~SqliteDatabase() override {
    for (auto& [name, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  std::vector<Row> Run(const Statement& st, const std::vector<Value>& params) override {
    std::lock_guard lock(mutex_);
    return RunLocked(st, params);
  }

  void RunTogether(const std::vector<Step>& steps) override {
    std::lock_guard lock(mutex_);
    Exec("BEGIN IMMEDIATE");
    try {
      for (const Step& step : steps) RunLocked(*step.statement, step.params);
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool Healthy() override {
    try {
      std::lock_guard lock(mutex_);
      Exec("SELECT 1");
      return true;
    } catch (const StoreUnavailable&) {
      return false;
    }
  }

  std::string EngineName() const override { return "sqlite"; }

 private:
  std::vector<Row> RunLocked(const Statement& st, const std::vector<Value>& params) {
    sqlite3_stmt* s = Prepare(st);
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{s};
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      const int n = static_cast<int>(i + 1);
      int rc = v.blob ? sqlite3_bind_blob(s, n, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC)
                      : sqlite3_bind_text(s, n, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
      if (rc != SQLITE_OK) Fail(db_, "bind");
    }
    std::vector<Row> rows;
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail(db_, st.name);
      Row row;
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
        const void* data = sqlite3_column_type(s, c) == SQLITE_BLOB ? sqlite3_column_blob(s, c)
                                                                     : static_cast<const void*>(sqlite3_column_text(s, c));
        const int size = sqlite3_column_bytes(s, c);
        row.emplace_back(data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : "");
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreUnavailable("sqlite: " + msg);
    }
  }

  sqlite3_stmt* Prepare(const Statement& st) {
    auto it = cache_.find(st.name);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* s = nullptr;
    const std::string text = SqliteText(st.sql);
    if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      Fail(db_, std::string("prepare ") + st.name);
    cache_.emplace(st.name, s);
    return s;
  }

  // The version in accounts_schema; 0 when the table is not there yet.
  int Version() {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'accounts_schema'",
                           -1, &s, nullptr) != SQLITE_OK)
      Fail(db_, "schema");
    const bool exists = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    if (!exists) return 0;
    int version = 0;
    if (sqlite3_prepare_v2(db_, "SELECT version FROM accounts_schema", -1, &s, nullptr) != SQLITE_OK)
      Fail(db_, "schema");
    if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return version;
  }

  // Writes only when there is something to migrate: a server on a database it may read
  // but not write (its health then says so) still starts.
  void Migrate() {
    if (int found = Version(); found > kVersion)
      throw std::runtime_error("the accounts' schema is version " + std::to_string(found) +
                               ", newer than this server knows (" + std::to_string(kVersion) +
                               "): upgrade the server");
    else if (found == kVersion)
      return;
    Exec("BEGIN IMMEDIATE");
    try {
      Exec("CREATE TABLE IF NOT EXISTS accounts_schema(version INTEGER NOT NULL)");
      int version = Version();
      if (version > kVersion)
        throw std::runtime_error("the accounts' schema is version " + std::to_string(version) +
                                 ", newer than this server knows (" + std::to_string(kVersion) +
                                 "): upgrade the server");
      for (; version < kVersion; ++version) Exec(kMigrations[version]);
      Exec("DELETE FROM accounts_schema");
      Exec(("INSERT INTO accounts_schema(version) VALUES(" + std::to_string(kVersion) + ")").c_str());
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Database> OpenSqliteDatabase(const std::string& path, std::chrono::milliseconds timeLimit) {
  return std::make_unique<SqliteDatabase>(path, timeLimit);
}

}  // namespace vs::accounts
