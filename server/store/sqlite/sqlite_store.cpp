// The SQLite engine. One writer connection (writes are serialised by SQLite anyway) and a
// small pool of reader connections; WAL lets readers go on while a write commits, and the
// log is copied back into the file on a thread of its own. Every statement is prepared
// once per connection and bound with values; a submission is one statement, and
// submissions arriving together are committed together.
#include "server/store/sqlite/sqlite_store.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "server/nickname.h"
#include "server/store/sqlite/wal_checkpointer.h"

namespace vs {

namespace {

constexpr auto kExternalPollInterval = std::chrono::milliseconds(250);
// The page cache of each connection (negative: KiB) and the part of the file read through
// a memory map: a board of a million names is read from memory, not with a call a page.
constexpr const char* kCachePragmas = "PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456";
// The log is checkpointed from this many pages on (SQLite's own default), on the
// checkpoint thread; the writer does it itself only when the log grew ten times that.
constexpr int kCheckpointPages = 1000;
constexpr int kInlineCheckpointPages = 10000;
// The most submissions written in one transaction: enough for every connection of a busy
// server, few enough that the first of them is never kept waiting long.
constexpr std::size_t kMaxBatch = 256;
// How many batches in a row one submitter writes for the others before it returns.
constexpr int kMaxLeadRounds = 8;

// Each entry moves the schema from its index to the next version.
const char* const kMigrations[] = {
    // 0 → 1: boards, the tie-order counter and banned names. (The counter is no longer
    // advanced: a new best's `reached` is one more than the largest among its equals.)
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO meta(key, value) VALUES('reached', 0);"
    "CREATE TABLE scores("
    "  board TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  reached INTEGER NOT NULL,"  // order in which the bests were reached: ties keep the earlier first
    "  PRIMARY KEY(board, name)) WITHOUT ROWID;"
    // The view and the check read this index from its start: no sort, no full scan.
    "CREATE INDEX scores_rank ON scores(board, score DESC, reached);"
    "CREATE TABLE banned(name TEXT PRIMARY KEY, banned_at INTEGER NOT NULL) WITHOUT ROWID;",
    // 1 → 2: names compare by their keys (server/nickname.h), kept beside the name as it
    // was first shown. `name_key` is one a board: a new submission under a look-alike of a
    // listed name raises that entry. Look-alikes already listed together stay, numbered by
    // `dup` (0 for the best of them, which later submissions raise). `ban_key` (NULL when
    // the name has no letter) is what bans compare, with the name key.
    "ALTER TABLE scores ADD COLUMN name_key TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE scores ADD COLUMN ban_key TEXT;"
    "ALTER TABLE scores ADD COLUMN dup INTEGER NOT NULL DEFAULT 0;"
    "UPDATE scores SET name_key = vaylo_name_key(name), ban_key = vaylo_ban_key(name);"
    "CREATE TEMP TABLE look_alikes(board TEXT, name TEXT, dup INTEGER, PRIMARY KEY(board, name)) WITHOUT ROWID;"
    "INSERT INTO look_alikes SELECT board, name, n FROM ("
    "  SELECT board, name, row_number() OVER (PARTITION BY board, name_key ORDER BY score DESC, reached) - 1 AS n"
    "  FROM scores) WHERE n > 0;"
    "UPDATE scores SET dup = look_alikes.dup FROM look_alikes"
    "  WHERE look_alikes.board = scores.board AND look_alikes.name = scores.name;"
    "DROP TABLE look_alikes;"
    "CREATE UNIQUE INDEX scores_name_key ON scores(board, name_key, dup);"
    "ALTER TABLE banned ADD COLUMN name_key TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE banned ADD COLUMN ban_key TEXT;"
    "UPDATE banned SET name_key = vaylo_name_key(name), ban_key = vaylo_ban_key(name);"
    "CREATE INDEX banned_name_key ON banned(name_key);"
    "CREATE INDEX banned_ban_key ON banned(ban_key);",
    // 2 → 3: replays the verifier plays (server/store/replay_store.h). An entry a verified
    // replay put on its board is marked (`verified`, and `replay_id` while its replay is
    // kept); a later plain submission that raises it takes both away. Daily boards are
    // boards named "daily:YYYY-MM-DD". `ticket_nonce` is unique: a run ticket is used once.
    "ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE scores ADD COLUMN replay_id INTEGER;"
    "CREATE TABLE replays("
    "  id INTEGER PRIMARY KEY,"
    "  status TEXT NOT NULL,"
    "  reason TEXT NOT NULL DEFAULT '',"
    "  board TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  claimed INTEGER NOT NULL,"
    "  bytes BLOB,"  // NULL once removed
    "  size INTEGER NOT NULL,"
    "  ticket_nonce TEXT NOT NULL UNIQUE,"
    "  submitted_at INTEGER NOT NULL,"  // unix milliseconds
    "  claimed_at INTEGER,"
    "  attempts INTEGER NOT NULL DEFAULT 0,"
    "  finished_at INTEGER);"
    "CREATE INDEX replays_waiting ON replays(status, id);"
    "CREATE INDEX scores_replay ON scores(replay_id) WHERE replay_id IS NOT NULL;"
    "CREATE TABLE server_secrets(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;",
};
static_assert(std::size(kMigrations) == kSqliteSchemaVersion);

const char* kTopSql =
    "SELECT name, score, verified, replay_id FROM scores WHERE board = ?1 ORDER BY score DESC, reached LIMIT ?2";

// ?1 board, ?2 name, ?3 score, ?4 its name key, ?5 its ban key. Inserts a name that is not
// banned, raises a lower best of the name or of a look-alike listed before (whose spelling
// stays) and leaves an equal or higher one alone, in one statement (its own transaction). The new
// best goes behind every equal score already on the board: its `reached` is one more than
// theirs, found at the end of their run in the rank index, next to where it is written.
const char* kSubmitSql =
    "INSERT INTO scores(board, name, score, reached, name_key, ban_key) "
    "SELECT ?1, ?2, ?3, coalesce((SELECT max(reached) FROM scores WHERE board = ?1 AND score = ?3), 0) + 1, ?4, ?5 "
    "WHERE NOT EXISTS (SELECT 1 FROM banned WHERE name_key = ?4 OR ban_key = ?5) "
    "ON CONFLICT(board, name_key, dup) DO UPDATE SET score = excluded.score, reached = excluded.reached, "
    "verified = 0, replay_id = NULL "
    "WHERE excluded.score > scores.score";

// The keys of a name as the statements bind them; an empty ban key is NULL, which equals
// nothing (a name without letters is banned by its name key alone).
struct NameKeys {
  explicit NameKeys(const std::string& name) : same(nickname::SameNameKey(name)), ban(nickname::BanKey(name)) {}
  std::string same, ban;
};

// The keys as SQL functions, for the migration that adds them to rows written before.
void KeyFunction(sqlite3_context* ctx, int, sqlite3_value** argv, bool banKey) {
  const unsigned char* t = sqlite3_value_text(argv[0]);
  const std::string name = t ? std::string(reinterpret_cast<const char*>(t),
                                           static_cast<std::size_t>(sqlite3_value_bytes(argv[0])))
                             : std::string();
  const std::string key = banKey ? nickname::BanKey(name) : nickname::SameNameKey(name);
  if (banKey && key.empty()) sqlite3_result_null(ctx);
  else sqlite3_result_text(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}
void NameKeyFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) { KeyFunction(ctx, argc, argv, false); }
void BanKeyFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) { KeyFunction(ctx, argc, argv, true); }

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw StoreUnavailable("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement borrowed from a connection's cache; reset when it goes out of scope.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  ~Stmt() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Text is bound without a copy: the caller's string outlives the statement's use.
  Stmt& Bind(int i, const std::string& v) {
    if (sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
      Fail(db_, "bind");
    return *this;
  }
  Stmt& Bind(int i, std::string&& v) = delete;  // would be gone before the statement runs
  Stmt& Bind(int i, const char* v) {
    if (sqlite3_bind_text(s_, i, v, -1, SQLITE_STATIC) != SQLITE_OK) Fail(db_, "bind");
    return *this;
  }
  // A ban key: NULL when empty.
  Stmt& BindBanKey(int i, const std::string& v) {
    if (!v.empty()) return Bind(i, v);
    if (sqlite3_bind_null(s_, i) != SQLITE_OK) Fail(db_, "bind");
    return *this;
  }
  Stmt& Bind(int i, std::int64_t v) {
    if (sqlite3_bind_int64(s_, i, v) != SQLITE_OK) Fail(db_, "bind");
    return *this;
  }
  // True while a row is available.
  bool Step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "step");
  }
  std::int64_t Int(int col) { return sqlite3_column_int64(s_, col); }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(s_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, col)))
             : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
};

class Connection {
 public:
  Connection(const std::string& path, int busyMs, bool create = false) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw std::runtime_error("cannot open the database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, busyMs);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_exec(db_, kCachePragmas, nullptr, nullptr, nullptr);  // a hint: without it, slower only
  }
  ~Connection() {
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() { return db_; }

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreUnavailable(std::string("sqlite: ") + msg);
    }
  }

  Stmt Prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        Fail(db_, "prepare");
      it = cache_.emplace(sql, s).first;
    }
    return Stmt(db_, it->second);
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;  // keyed by the literal's address
};

// Rolls back unless committed: a failed statement never leaves a transaction open.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    c_.Exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

class SqliteStore final : public Store {
 public:
  SqliteStore(std::string path, const StoreSettings& settings)
      : path_(std::move(path)),
        busyMs_(static_cast<int>(settings.timeLimit.count())),
        healthLimit_(settings.healthLimit),
        checkpointer_(path_, kCheckpointPages, kInlineCheckpointPages),
        writer_(path_, busyMs_, !settings.mustExist) {
    writer_.Exec("PRAGMA journal_mode=WAL");
    writer_.Exec("PRAGMA synchronous=NORMAL");
    for (auto [fn, name] : {std::pair{&NameKeyFunction, "vaylo_name_key"}, std::pair{&BanKeyFunction, "vaylo_ban_key"}})
      if (sqlite3_create_function_v2(writer_.db(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn, nullptr,
                                     nullptr, nullptr) != SQLITE_OK)
        Fail(writer_.db(), "create function");
    Migrate();
    checkpointer_.Attach(writer_.db());
  }

  ~SqliteStore() override {
    {
      std::lock_guard<std::mutex> lock(pollMutex_);
      stopPoll_ = true;
    }
    pollWake_.notify_all();
    if (poller_.joinable()) poller_.join();
  }

  // Group commit: a submission joins the queue; whoever finds no batch under way takes
  // every queued submission (its own among them) and writes them in one transaction,
  // while the others wait. Each caller returns only once the transaction holding its
  // submission has committed, so "durable when it returns" holds for every one of them.
  bool Submit(Board board, const std::string& name, std::int64_t score) override {
    const NameKeys keys(name);  // outside the queue: the writer waits for no one's ICU
    PendingSubmit me;
    me.board = board;
    me.name = &name;
    me.keys = &keys;
    me.score = score;
    std::unique_lock<std::mutex> lock(queueMutex_);
    queue_.push_back(&me);
    while (!me.done) {
      if (committing_) {
        me.wake.wait(lock);
        continue;
      }
      // Lead: write batches while submissions keep coming (the waiting ones would only
      // have to be woken to do the same), then hand over to the first one still waiting.
      // Only the submitters whose batch committed are woken, each on its own.
      committing_ = true;
      for (int round = 0; round < kMaxLeadRounds && !queue_.empty(); ++round) {
        std::vector<PendingSubmit*> batch;
        if (queue_.size() <= kMaxBatch) {
          batch.swap(queue_);
        } else {
          batch.assign(queue_.begin(), queue_.begin() + kMaxBatch);
          queue_.erase(queue_.begin(), queue_.begin() + kMaxBatch);
        }
        lock.unlock();
        WriteBatch(batch);
        lock.lock();
        for (PendingSubmit* p : batch) {
          p->done = true;
          if (p != &me) p->wake.notify_one();
        }
      }
      committing_ = false;
      if (!queue_.empty()) queue_.front()->wake.notify_one();
    }
    if (me.error) std::rethrow_exception(me.error);
    return me.changed;
  }

  std::vector<Entry> Top(Board board, int limit) override {
    Reader r(*this);
    Stmt s = r->Prepare(kTopSql);
    s.Bind(1, BoardName(board)).Bind(2, static_cast<std::int64_t>(limit));
    std::vector<Entry> out;
    while (s.Step()) out.push_back(Entry{s.Text(0), s.Int(1), s.Int(2) != 0, s.Int(3)});
    return out;
  }

  // Removes the name with its look-alikes.
  bool Remove(Board board, const std::string& name) override {
    const NameKeys keys(name);
    std::lock_guard<std::mutex> lock(writeMutex_);
    Stmt s = writer_.Prepare("DELETE FROM scores WHERE board = ?1 AND name_key = ?2");
    s.Bind(1, BoardName(board)).Bind(2, keys.same).Step();
    return sqlite3_changes(writer_.db()) > 0;
  }

  int Ban(const std::string& name) override {
    const NameKeys keys(name);
    std::lock_guard<std::mutex> lock(writeMutex_);
    Transaction tx(writer_);
    {
      Stmt b = writer_.Prepare(
          "INSERT INTO banned(name, banned_at, name_key, ban_key) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(name) DO NOTHING");
      auto now = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
      b.Bind(1, name).Bind(2, static_cast<std::int64_t>(now)).Bind(3, keys.same).BindBanKey(4, keys.ban).Step();
    }
    int removed;
    {
      // A scan of every board: bans are rare, and an index on the ban key would cost every
      // submission. Look-alikes listed together go together, so none is left behind the
      // entry that later submissions under their name raise.
      Stmt d = writer_.Prepare(
          "DELETE FROM scores WHERE (board, name_key) IN "
          "(SELECT board, name_key FROM scores WHERE name_key = ?1 OR ban_key = ?2)");
      d.Bind(1, keys.same).BindBanKey(2, keys.ban).Step();
      removed = sqlite3_changes(writer_.db());
    }
    tx.Commit();
    return removed;
  }

  bool IsBanned(const std::string& name) override {
    const NameKeys keys(name);
    Reader r(*this);
    Stmt s = r->Prepare("SELECT 1 FROM banned WHERE name_key = ?1 OR ban_key = ?2");
    return s.Bind(1, keys.same).BindBanKey(2, keys.ban).Step();
  }

  bool Healthy() override {
    try {
      Reader r(*this);
      Stmt s = r->Prepare("SELECT value FROM meta WHERE key = 'reached'");
      return s.Step();
    } catch (const std::exception&) {
      return false;
    }
  }

  // The health write: the time of the check in the meta table, through the writer (the
  // connection submissions use), waiting at most the health limit for it and its lock.
  bool CanWrite(std::string& why) override {
    // Polled rather than a timed lock: the writer is held for milliseconds at a time, and
    // a plain mutex is one the thread checkers understand.
    std::unique_lock lock(writeMutex_, std::defer_lock);
    const auto giveUp = std::chrono::steady_clock::now() + healthLimit_;
    while (!lock.try_lock()) {
      if (std::chrono::steady_clock::now() >= giveUp) {
        why = "the writer has been busy for longer than the health limit";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sqlite3_busy_timeout(writer_.db(), static_cast<int>(healthLimit_.count()));
    try {
      Stmt s = writer_.Prepare(
          "INSERT INTO meta(key, value) VALUES('health-check', ?1) "
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      auto now = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
      s.Bind(1, static_cast<std::int64_t>(now)).Step();
      sqlite3_busy_timeout(writer_.db(), busyMs_);
      return true;
    } catch (const std::exception& e) {
      sqlite3_busy_timeout(writer_.db(), busyMs_);
      why = e.what();
      return false;
    }
  }

  // SQLite tells a connection when another one changed the file (PRAGMA data_version),
  // so a poller notices the admin command or a second server process on the same file.
  // Once this returns, the previous callback is not running and will not be called again.
  void OnExternalChange(std::function<void(Board)> callback) override {
    {
      std::lock_guard<std::mutex> lock(callbackMutex_);
      callback_ = std::move(callback);
    }
    std::lock_guard<std::mutex> lock(pollMutex_);
    if (!poller_.joinable()) poller_ = std::thread([this] { Poll(); });
  }

  std::string EngineName() const override { return "sqlite"; }

  SqliteWriteQueue WriteQueue() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return {committing_, queue_.size()};
  }

  std::string TopPlan() {
    Reader r(*this);
    std::string out;
    for (const char* sql : {kTopSql}) {
      std::string explain = std::string("EXPLAIN QUERY PLAN ") + sql;
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(r->db(), explain.c_str(), -1, &s, nullptr) != SQLITE_OK) Fail(r->db(), "explain");
      sqlite3_bind_text(s, 1, "normal", -1, SQLITE_STATIC);
      sqlite3_bind_int64(s, 2, 10);
      while (sqlite3_step(s) == SQLITE_ROW) {
        out += reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
        out += '\n';
      }
      sqlite3_finalize(s);
    }
    return out;
  }

 private:
  // A reader connection borrowed from the pool for one call.
  class Reader {
   public:
    explicit Reader(SqliteStore& s) : s_(s) {
      {
        std::lock_guard<std::mutex> lock(s_.poolMutex_);
        if (!s_.pool_.empty()) {
          c_ = std::move(s_.pool_.back());
          s_.pool_.pop_back();
        }
      }
      if (!c_) {
        try {
          c_ = std::make_unique<Connection>(s_.path_, s_.busyMs_);
        } catch (const std::runtime_error& e) {
          throw StoreUnavailable(e.what());
        }
      }
    }
    ~Reader() {
      std::lock_guard<std::mutex> lock(s_.poolMutex_);
      s_.pool_.push_back(std::move(c_));
    }
    Connection* operator->() { return c_.get(); }

   private:
    SqliteStore& s_;
    std::unique_ptr<Connection> c_;
  };

  // One queued submission; the fields below `score` are written by the batch's writer
  // and read by the submitter once `done` is set (both under queueMutex_).
  struct PendingSubmit {
    Board board = Board::Normal;
    const std::string* name = nullptr;
    const NameKeys* keys = nullptr;
    std::int64_t score = 0;
    bool changed = false;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable wake;  // done, or the batch under way ended and this one leads
  };

  bool Upsert(const PendingSubmit& p) {
    Stmt up = writer_.Prepare(kSubmitSql);
    up.Bind(1, BoardName(p.board)).Bind(2, *p.name).Bind(3, p.score).Bind(4, p.keys->same);
    up.BindBanKey(5, p.keys->ban).Step();
    return sqlite3_changes(writer_.db()) > 0;
  }

  // Writes the batch in queue order in one transaction (a batch of one: its statement
  // alone). A submission whose statement fails gets its error and is left out; the
  // transaction is rolled back and the rest written again without it, so one refused
  // submission never fails the others. When the transaction itself cannot begin or
  // commit, every submission of the batch gets that error: none of them was written.
  void WriteBatch(std::vector<PendingSubmit*> batch) {
    std::lock_guard lock(writeMutex_);
    while (!batch.empty()) {
      std::size_t at = batch.size();  // the submission whose statement failed; size(): none did
      try {
        std::optional<Transaction> tx;
        if (batch.size() > 1) tx.emplace(writer_);
        for (at = 0; at < batch.size(); ++at) batch[at]->changed = Upsert(*batch[at]);
        if (tx) tx->Commit();
        return;
      } catch (...) {
        if (at == batch.size()) {
          for (PendingSubmit* p : batch) p->error = std::current_exception();
          return;
        }
        batch[at]->error = std::current_exception();
        batch.erase(batch.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
  }

  void Migrate() {
    int version;
    {
      Stmt v = writer_.Prepare("PRAGMA user_version");
      if (!v.Step()) Fail(writer_.db(), "user_version");
      version = static_cast<int>(v.Int(0));
    }
    if (version > kSqliteSchemaVersion)
      throw std::runtime_error(path_ + ": the database schema is version " + std::to_string(version) +
                               ", newer than this server knows (" + std::to_string(kSqliteSchemaVersion) +
                               "); use a newer vaylo-server");
    for (; version < kSqliteSchemaVersion; ++version) {
      Transaction tx(writer_);
      writer_.Exec(kMigrations[version]);
      writer_.Exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
      tx.Commit();
    }
  }

  void Poll() {
    std::unique_ptr<Connection> c;
    std::int64_t last = -1;
    std::unique_lock<std::mutex> lock(pollMutex_);
    while (!stopPoll_) {
      lock.unlock();
      try {
        if (!c) c = std::make_unique<Connection>(path_, busyMs_);
        Stmt s = c->Prepare("PRAGMA data_version");
        std::int64_t now = s.Step() ? s.Int(0) : last;
        if (last != -1 && now != last) {
          std::lock_guard<std::mutex> l(callbackMutex_);
          if (callback_)
            for (Board b : kBoards) callback_(b);
        }
        last = now;
      } catch (const std::exception&) {
        c.reset();  // try a fresh connection on the next round
      }
      lock.lock();
      pollWake_.wait_for(lock, kExternalPollInterval, [this] { return stopPoll_; });
    }
  }

  std::string path_;
  int busyMs_;
  std::chrono::milliseconds healthLimit_;
  std::mutex queueMutex_;
  std::vector<PendingSubmit*> queue_;
  bool committing_ = false;
  std::mutex writeMutex_;
  WalCheckpointer checkpointer_;  // before the writer: its hook points here
  Connection writer_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> pool_;

  std::mutex pollMutex_;
  std::condition_variable pollWake_;
  bool stopPoll_ = false;
  std::mutex callbackMutex_;
  std::function<void(Board)> callback_;
  std::thread poller_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreSettings& settings) {
  try {
    return std::make_unique<SqliteStore>(path, settings);
  } catch (const StoreUnavailable& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

SqliteWriteQueue SqliteWriteQueueOf(Store& store) {
  auto* s = dynamic_cast<SqliteStore*>(&store);
  if (!s) throw std::runtime_error("not a SQLite store");
  return s->WriteQueue();
}

std::string SqliteTopQueryPlan(Store& store) {
  auto* s = dynamic_cast<SqliteStore*>(&store);
  if (!s) throw std::runtime_error("not a SQLite store");
  return s->TopPlan();
}

}  // namespace vs
