// The PostgreSQL engine: several server processes share one database. Every statement is
// prepared with bound values; the upsert keeps each name's best under concurrent writers
// because PostgreSQL re-checks its condition against the row it locked. A write that
// changes a board notifies the other processes (LISTEN/NOTIFY) in the same transaction.
#include "server/store/postgres/postgres_store.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>

#include "server/nickname.h"
#include "server/store/database_secrets.h"
#include "server/store/postgres/change_listener.h"
#include "server/store/postgres/connection_pool.h"
#include "server/store/postgres/schema.h"

namespace vs {

namespace {

constexpr unsigned kText = 25, kInt8 = 20, kInt4 = 23;  // type OIDs

// $1 board, $2 name, $3 score, $4 this store's token, $5 the name key, $6 the ban key ('':
// none). Inserts a name that is not banned, raises a lower best of the name or of a
// look-alike listed before (whose spelling stays), taking a new place in the order of
// equal scores, leaves an equal or higher one alone; returns one row, and notifies, only
// when the board changed.
constexpr const char* kSubmitSql = R"sql(
WITH changed AS (
  INSERT INTO board_entries AS board (board, name, score, name_key, ban_key)
  SELECT $1, $2, $3, $5, nullif($6, '')
  WHERE NOT EXISTS (SELECT 1 FROM banned_names WHERE name_key = $5 OR ban_key = nullif($6, ''))
  ON CONFLICT (board, name_key, dup) DO UPDATE
    SET score = excluded.score, reached = excluded.reached, updated_at = now(), verified = false, replay_id = NULL
    WHERE excluded.score > board.score
  RETURNING 1)
SELECT pg_notify('vaylo_board_changed', $1 || ':' || $4) FROM changed
)sql";

// The board's first rows in the order of the rank index.
constexpr const char* kTopSql = R"sql(
SELECT name, score, verified, coalesce(replay_id, 0) FROM board_entries WHERE board = $1
ORDER BY score DESC, reached LIMIT $2
)sql";

// $2 is the name key: the name goes with its look-alikes.
constexpr const char* kRemoveSql = R"sql(
WITH removed AS (DELETE FROM board_entries WHERE board = $1 AND name_key = $2 RETURNING board)
SELECT pg_notify('vaylo_board_changed', board || ':' || $3) FROM removed
)sql";

// $1 name, $2 token, $3 name key, $4 ban key. The entries are found by a scan: bans are
// rare, and an index on the ban key would cost every submission. Look-alikes listed
// together go together.
constexpr const char* kBanSql = R"sql(
WITH banned AS (
  INSERT INTO banned_names (name, name_key, ban_key) VALUES ($1, $3, nullif($4, '')) ON CONFLICT DO NOTHING),
removed AS (
  DELETE FROM board_entries WHERE (board, name_key) IN (
    SELECT board, name_key FROM board_entries WHERE name_key = $3 OR ban_key = nullif($4, ''))
  RETURNING board)
SELECT pg_notify('vaylo_board_changed', board || ':' || $2) FROM removed
)sql";

constexpr const char* kIsBannedSql =
    "SELECT 1 FROM banned_names WHERE name_key = $1 OR ban_key = nullif($2, '')";
constexpr const char* kPingSql = "SELECT 1";
// A transaction of its own that commits (an id assigned, a commit record flushed) without
// changing a table: what a submission needs of the database, short of the boards.
// The update of no row takes the boards' write lock, so a table locked by someone else
// shows here too.
constexpr const char* kWriteProbeSql = R"sql(
WITH probe AS (UPDATE board_entries SET score = score WHERE false RETURNING 1)
SELECT txid_current()
)sql";

std::vector<pg::Statement> Statements() {
  return {
      {"submit", kSubmitSql, {kText, kText, kInt8, kText, kText, kText}},
      {"top", kTopSql, {kText, kInt4}},
      {"remove", kRemoveSql, {kText, kText, kText}},
      {"ban", kBanSql, {kText, kText, kText, kText}},
      {"is_banned", kIsBannedSql, {kText, kText}},
      {"ping", kPingSql, {}},
      {"write_probe", kWriteProbeSql, {}},
  };
}

std::string RandomToken() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned long long> d;
  const unsigned long long v = d(rd) ^ (static_cast<unsigned long long>(rd()) << 32);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", v);
  return buf;
}

class PostgresStore final : public Store {
 public:
  PostgresStore(const std::string& url, const StoreSettings& settings)
      : url_(url),
        token_(RandomToken()),
        healthLimit_(settings.healthLimit),
        timeLimit_(settings.timeLimit),
        pool_(url, Statements(), /*maxSize=*/32, settings.timeLimit, settings.timeLimit) {}

  ~PostgresStore() override {
    std::lock_guard lock(listenerMutex_);
    listener_.reset();  // joins the listener before the pool goes
  }

  bool Submit(Board board, const std::string& name, std::int64_t score) override {
    const std::string scoreText = std::to_string(score);
    const std::string key = nickname::SameNameKey(name), banKey = nickname::BanKey(name);
    auto lease = pool_.Acquire();
    pg::Result r = pool_.Exec(lease, "submit", {BoardName(board), name.c_str(), scoreText.c_str(),
                                                token_.c_str(), key.c_str(), banKey.c_str()});
    return PQntuples(r.get()) > 0;
  }

  std::vector<Entry> Top(Board board, int limit) override {
    if (limit <= 0) return {};
    const std::string limitText = std::to_string(limit);
    pg::Result r = Read("top", {BoardName(board), limitText.c_str()});
    std::vector<Entry> out;
    const int rows = PQntuples(r.get());
    out.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
      out.push_back({PQgetvalue(r.get(), i, 0), std::strtoll(PQgetvalue(r.get(), i, 1), nullptr, 10),
                     PQgetvalue(r.get(), i, 2)[0] == 't', std::strtoll(PQgetvalue(r.get(), i, 3), nullptr, 10)});
    return out;
  }

  bool Remove(Board board, const std::string& name) override {
    const std::string key = nickname::SameNameKey(name);
    auto lease = pool_.Acquire();
    pg::Result r = pool_.Exec(lease, "remove", {BoardName(board), key.c_str(), token_.c_str()});
    return PQntuples(r.get()) > 0;
  }

  int Ban(const std::string& name) override {
    const std::string key = nickname::SameNameKey(name), banKey = nickname::BanKey(name);
    auto lease = pool_.Acquire();
    pg::Result r = pool_.Exec(lease, "ban", {name.c_str(), token_.c_str(), key.c_str(), banKey.c_str()});
    return PQntuples(r.get());
  }

  bool IsBanned(const std::string& name) override {
    const std::string key = nickname::SameNameKey(name), banKey = nickname::BanKey(name);
    return PQntuples(Read("is_banned", {key.c_str(), banKey.c_str()}).get()) > 0;
  }

  bool Healthy() override {
    try {
      auto lease = pool_.Acquire(healthLimit_);
      pool_.Exec(lease, "ping", {}, healthLimit_);
      return true;
    } catch (const StoreUnavailable&) {
      return false;
    }
  }

  bool CanWrite(std::string& why) override {
    try {
      auto lease = pool_.Acquire(healthLimit_);
      pool_.Exec(lease, "write_probe", {}, healthLimit_);
      return true;
    } catch (const StoreUnavailable& e) {
      why = e.what();
      return false;
    }
  }

  void OnExternalChange(std::function<void(Board)> callback) override {
    std::lock_guard lock(listenerMutex_);
    listener_.reset();
    if (callback) {
      listener_ = std::make_unique<pg::ChangeListener>(url_, token_, std::move(callback),
                                                       std::chrono::milliseconds(1000));
      // Bounded: a database that went away meanwhile is reported by the listener itself.
      listener_->WaitListening(std::max(timeLimit_, std::chrono::milliseconds(1000)));
    }
  }

  std::string EngineName() const override { return "postgresql"; }

 private:
  // A read is safe to repeat: when a connection that sat in the pool turns out broken
  // (the database restarted since), it is tried once more on a new connection.
  pg::Result Read(const char* statement, const std::vector<const char*>& params) {
    auto lease = pool_.Acquire();
    try {
      return pool_.Exec(lease, statement, params);
    } catch (const StoreUnavailable&) {
      if (!lease.reused() || PQstatus(lease.get()) == CONNECTION_OK) throw;
    }
    { auto dropped = std::move(lease); }
    auto fresh = pool_.Acquire();
    return pool_.Exec(fresh, statement, params);
  }

  std::string url_;
  std::string token_;
  std::chrono::milliseconds healthLimit_;
  std::chrono::milliseconds timeLimit_;
  pg::ConnectionPool pool_;
  std::mutex listenerMutex_;
  std::unique_ptr<pg::ChangeListener> listener_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const StoreSettings& settings) {
  try {
    // Migrations wait for one another under their lock: they get at least 5 s.
    pg::ConnPtr conn = pg::Connect(url, std::max(settings.timeLimit, std::chrono::milliseconds(5000)));
    pg::Migrate(conn.get());
  } catch (const std::exception& e) {
    throw std::runtime_error(HideDatabaseSecrets(e.what(), url));
  }
  return std::make_unique<PostgresStore>(url, settings);
}

}  // namespace vs
