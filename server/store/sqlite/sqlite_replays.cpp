// The replays on SQLite: a connection of their own to the boards' file (WAL: the boards'
// readers go on; SQLite's lock orders its writes with the boards' writer), one call at a
// time, every statement prepared once and bound with typed values.
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <variant>

#include "server/nickname.h"
#include "server/store/replay_statements.h"
#include "server/store/replay_store.h"

namespace vs {

namespace {

using Param = std::variant<std::nullptr_t, std::int64_t, std::string, std::pair<const std::string*, bool>>;

// A blob parameter (the replay's bytes), bound without a copy.
Param Blob(const std::string& bytes) { return std::pair<const std::string*, bool>(&bytes, true); }

using Row = std::vector<std::string>;

// Each public method takes the mutex, passes SQL and its parameters in order to Run, and converts
// the strings that come back into typed results. Run gets its statement from Prepare's cache, and
// an SQL failure in either surfaces as StoreUnavailable. No transaction spans several statements,
// so the order within Finish and Remove matters.
class SqliteReplays final : public ReplayStore {
 public:
  SqliteReplays(const std::string& path, const StoreSettings& settings) {
    // NOMUTEX leaves out SQLite's own locking of the connection, so `mutex_` has to cover each use
    // of it. Without the CREATE flag a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      // SQLite can hand back a handle even when opening fails, and the destructor does not run
      // after a throwing constructor. The message is copied first because it belongs to the
      // handle.
      sqlite3_close(db_);
      throw std::runtime_error("cannot open the database " + path + ": " + msg);
    }
    // A statement that meets another connection's lock retries for up to this long before Run
    // reports it as a failure.
    sqlite3_busy_timeout(db_, static_cast<int>(settings.timeLimit.count()));
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  }
  ~SqliteReplays() override {
    // Statements go before the connection: sqlite3_close refuses to close while any is left
    // unfinalized.
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  std::string Secret(const std::string& name, const std::string& fresh) override {
    std::lock_guard lock(mutex_);
    // Read first: a server on a database it may not write still finds the key.
    if (auto rows = Run(replay_sql::kReadSecret, {name}); !rows.empty()) return rows[0][0];
    Run(replay_sql::kAddSecret, {name, fresh});
    // Read back instead of returning `fresh`: another process may have stored its own value since
    // the first read, and all must use the same one.
    auto rows = Run(replay_sql::kReadSecret, {name});
    if (rows.empty()) throw StoreUnavailable("sqlite: the secret " + name + " is not there");
    return rows[0][0];
  }

  std::optional<std::int64_t> Add(const NewReplay& r) override {
    std::lock_guard lock(mutex_);
    // Blob only points at `r.bytes`, which outlives the call, so a large replay is not copied into
    // the parameters.
    auto rows = Run(replay_sql::kAdd, {r.board, r.name, r.claimed, Blob(r.bytes), static_cast<std::int64_t>(r.bytes.size()),
                                       r.nonce, r.status, r.reason, r.nowMs});
    if (rows.empty()) return std::nullopt;
    return std::stoll(rows[0][0]);
  }

  int Waiting() override {
    std::lock_guard lock(mutex_);
    return std::stoi(Run(replay_sql::kWaiting, {})[0][0]);
  }

  std::optional<ClaimedReplay> Claim(std::int64_t nowMs, std::int64_t staleBeforeMs) override {
    std::lock_guard lock(mutex_);
    auto rows = Run(replay_sql::kSqliteClaim, {nowMs, staleBeforeMs});
    if (rows.empty()) return std::nullopt;
    // The columns must stay in the order of ClaimedReplay's fields, since the aggregate below is
    // filled by position.
    const Row& r = rows[0];
    return ClaimedReplay{std::stoll(r[0]), r[1], r[2], std::stoll(r[3]), r[4], std::stoi(r[5])};
  }

  void Release(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    Run(replay_sql::kRelease, {id});
  }

  bool Finish(const ClaimedReplay& replay, const ReplayStatus& result, std::int64_t nowMs) override {
    std::lock_guard lock(mutex_);
    // The entry first, then the status: a crash between them leaves the replay running,
    // to be played again and its entry put there again (which changes nothing).
    bool changed = false;
    if (result.status == "verified") {
      const std::string key = nickname::SameNameKey(replay.name), banKey = nickname::BanKey(replay.name);
      Run(replay_sql::kSqlitePutVerified, {replay.board, replay.name, replay.claimed, key, banKey, replay.id});
      // Read before the next statement runs, because kFinish would replace the connection's change
      // count with its own.
      changed = sqlite3_changes(db_) > 0;
    }
    Run(replay_sql::kFinish, {replay.id, result.status, result.reason, nowMs});
    return changed;
  }

  std::optional<ReplayStatus> Status(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    auto rows = Run(replay_sql::kStatus, {id});
    if (rows.empty()) return std::nullopt;
    return ReplayStatus{rows[0][0], rows[0][1]};
  }

  std::optional<std::pair<std::string, std::string>> Bytes(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    auto rows = Run(replay_sql::kBytes, {id});
    if (rows.empty()) return std::nullopt;
    return std::pair{rows[0][0], rows[0][1]};
  }

  std::vector<Entry> Top(const std::string& board, int limit) override {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    // Numbers arrive as text and NULL as an empty string, on which std::stoll throws, so the query
    // has to give a number in both numeric columns.
    for (const Row& r : Run(replay_sql::kSqliteTop, {board, static_cast<std::int64_t>(limit)}))
      out.push_back({r[0], std::stoll(r[1]), r[2] == "1", std::stoll(r[3])});
    return out;
  }

  std::int64_t Low(const std::string& board, int listLength) override {
    std::lock_guard lock(mutex_);
    // The place is passed counting from zero: a `listLength` of 10 binds 9. No row means the board
    // has no entry at that place, hence 0.
    auto rows = Run(replay_sql::kSqliteLow, {board, static_cast<std::int64_t>(listLength - 1)});
    return rows.empty() ? 0 : std::stoll(rows[0][0]);
  }

  std::vector<ReplayListing> List(int limit) override {
    std::lock_guard lock(mutex_);
    std::vector<ReplayListing> out;
    for (const Row& r : Run(replay_sql::kList, {static_cast<std::int64_t>(limit)}))
      out.push_back({std::stoll(r[0]), r[1], r[2], r[3], r[4], std::stoll(r[5]), std::stoll(r[6]), std::stoll(r[7])});
    return out;
  }

  bool Remove(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    // Unlinking comes first, so stopping between the two statements cannot leave a board entry
    // pointing at a removed replay.
    Run(replay_sql::kSqliteUnlink, {id});
    return !Run(replay_sql::kRemove, {id}).empty();
  }

  int RemoveOlder(std::int64_t beforeMs) override {
    std::lock_guard lock(mutex_);
    // The statement returns a row for each replay it removed, so the row count is the result.
    return static_cast<int>(Run(replay_sql::kSqliteRemoveOlder, {beforeMs}).size());
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw StoreUnavailable("sqlite: " + what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3_stmt* Prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    std::string text = sql;
    // SQLite treats $1 as a named parameter and numbers names by first appearance, so "$2 ... $1"
    // would bind the wrong way round; ?1 fixes the position. Every '$' is replaced, so the SQL
    // must not use one for anything else.
    for (char& c : text)
      if (c == '$') c = '?';
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      Fail("prepare");
    cache_.emplace(sql, s);
    return s;
  }

  // Runs one statement to its end; every column comes back as its bytes.
  std::vector<Row> Run(const char* sql, const std::vector<Param>& params) {
    sqlite3_stmt* s = Prepare(sql);
    // Runs on exceptions too. A statement left unreset could hold its lock on the database and
    // would refuse new bindings, and clearing drops the pointers to the caller's strings.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{s};
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite counts parameters from 1, so params[0] is bound to ?1. SQLITE_STATIC below makes no
      // copy, which works because `params` outlives the stepping.
      const int n = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (auto* v = std::get_if<std::int64_t>(&params[i])) rc = sqlite3_bind_int64(s, n, *v);
      else if (auto* t = std::get_if<std::string>(&params[i]))
        rc = sqlite3_bind_text(s, n, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
      else if (auto* b = std::get_if<std::pair<const std::string*, bool>>(&params[i]))
        rc = sqlite3_bind_blob(s, n, b->first->data(), static_cast<int>(b->first->size()), SQLITE_STATIC);
      else rc = sqlite3_bind_null(s, n);
      if (rc != SQLITE_OK) Fail("bind");
    }
    std::vector<Row> rows;
    // Stepping goes on to SQLITE_DONE even when one row is expected, so that a writing statement
    // that returns rows completes and commits.
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail("step");
      Row row;
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
        // The type is checked before the value is fetched, as sqlite3_column_text may convert it.
        // Both calls give a null pointer for NULL, and an empty blob does too; each becomes an
        // empty string.
        const void* data = sqlite3_column_type(s, c) == SQLITE_BLOB
                               ? sqlite3_column_blob(s, c)
                               : static_cast<const void*>(sqlite3_column_text(s, c));
        // Asked after the fetch, so the length fits the converted form: the integer 1500 gives 4.
        // Using it keeps zero bytes inside a replay.
        const int size = sqlite3_column_bytes(s, c);
        row.emplace_back(data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : "");
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Guards the connection, the cache and the change count for a whole call. It is not recursive,
  // so one public method must not call another.
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  // Pointers are compared, not text, so Prepare needs strings that live as long as the store; a
  // reused buffer address would find the wrong statement.
  std::map<const char*, sqlite3_stmt*> cache_;  // keyed by the literal's address
};

}  // namespace

// Failure to open throws std::runtime_error, unlike the StoreUnavailable of later calls.
std::unique_ptr<ReplayStore> OpenSqliteReplays(const std::string& path, const StoreSettings& settings) {
  return std::make_unique<SqliteReplays>(path, settings);
}

}  // namespace vs
