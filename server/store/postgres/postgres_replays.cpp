// The replays on PostgreSQL: a small pool of their own with the replays' statements
// prepared on each connection; the bytes in bytea, sent and read as hex text. Claims use
// FOR UPDATE SKIP LOCKED, so verifiers in several processes or machines share one queue.
#include <libpq-fe.h>

#include <random>
#include <stdexcept>

#include "server/nickname.h"
#include "server/store/database_secrets.h"
#include "server/store/postgres/bytea.h"
#include "server/store/postgres/connection_pool.h"
#include "server/store/replay_statements.h"
#include "server/store/replay_store.h"

namespace vs {

namespace {

using pg::kByteaOid;

// PostgreSQL's type OIDs for text and bigint. Numbers are bound as bigint throughout, LIMIT and
// OFFSET included.
constexpr unsigned kText = 25, kInt8 = 20;

std::vector<pg::Statement> Statements() {
  using namespace replay_sql;
  // The types stand in the order of $1, $2 and so on in each statement's SQL, and the names are
  // the ones Run() is called with, so a changed parameter list must change here and at its call
  // together.
  return {
      {"rp_read_secret", kReadSecret, {kText}},
      {"rp_add_secret", kAddSecret, {kText, kText}},
      {"rp_add", kAdd, {kText, kText, kInt8, kByteaOid, kInt8, kText, kText, kText, kInt8}},
      {"rp_waiting", kWaiting, {}},
      {"rp_claim", kPostgresClaim, {kInt8, kInt8}},
      {"rp_release", kRelease, {kInt8}},
      {"rp_put", kPostgresPutVerified, {kText, kText, kInt8, kText, kText, kInt8, kText}},
      {"rp_finish", kFinish, {kInt8, kText, kText, kInt8}},
      {"rp_status", kStatus, {kInt8}},
      {"rp_bytes", kBytes, {kInt8}},
      {"rp_top", kPostgresTop, {kText, kInt8}},
      {"rp_low", kPostgresLow, {kText, kInt8}},
      {"rp_list", kList, {kInt8}},
      {"rp_unlink", kPostgresUnlink, {kInt8}},
      {"rp_remove", kRemove, {kInt8}},
      {"rp_remove_older", kPostgresRemoveOlder, {kInt8}},
  };
}

// Two 32-bit values as eight hex digits each: 16 characters and the terminating zero fill `buf`.
// PostgresStore draws a token of its own, so notices sent from here carry a different one.
std::string RandomToken() {
  std::random_device rd;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

using Row = std::vector<std::string>;

class PostgresReplays final : public ReplayStore {
 public:
  PostgresReplays(const std::string& url, const StoreSettings& settings)
      : token_(RandomToken()), pool_(url, Statements(), /*maxSize=*/8, settings.timeLimit, settings.timeLimit) {}

  std::string Secret(const std::string& name, const std::string& fresh) override {
    if (auto rows = Run("rp_read_secret", {name}); !rows.empty()) return rows[0][0];
    // Does nothing when another process stored the secret first. The second read then returns the
    // stored value, so racing servers end up with the same secret and `fresh` may go unused.
    Run("rp_add_secret", {name, fresh});
    auto rows = Run("rp_read_secret", {name});
    if (rows.empty()) throw StoreUnavailable("PostgreSQL: the secret " + name + " is not there");
    return rows[0][0];
  }

  std::optional<std::int64_t> Add(const NewReplay& r) override {
    auto rows = Run("rp_add", {r.board, r.name, std::to_string(r.claimed), pg::ToByteaHex(r.bytes),
                               std::to_string(r.bytes.size()), r.nonce, r.status, r.reason, std::to_string(r.nowMs)});
    // No id comes back when the ticket's nonce is already in the table.
    if (rows.empty()) return std::nullopt;
    return std::stoll(rows[0][0]);
  }

  // count(*) gives one row even on an empty table, so the row needs no check.
  int Waiting() override { return std::stoi(Run("rp_waiting", {})[0][0]); }

  // Also takes over a running replay whose claim is too old: with staleBeforeMs 40000, one claimed
  // at 39999 is taken again, one claimed at 40000 is not. Each claim raises the attempts, which
  // Release() leaves as they are.
  std::optional<ClaimedReplay> Claim(std::int64_t nowMs, std::int64_t staleBeforeMs) override {
    auto rows = Run("rp_claim", {std::to_string(nowMs), std::to_string(staleBeforeMs)});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows[0];
    return ClaimedReplay{std::stoll(r[0]), r[1], r[2], std::stoll(r[3]), r[4], std::stoi(r[5])};
  }

  void Release(std::int64_t id) override { Run("rp_release", {std::to_string(id)}); }

  bool Finish(const ClaimedReplay& replay, const ReplayStatus& result, std::int64_t nowMs) override {
    bool changed = false;
    if (result.status == "verified") {
      const std::string key = nickname::SameNameKey(replay.name), banKey = nickname::BanKey(replay.name);
      // Counts rows, not notices: a daily board's row holds NULL instead of a notice but still
      // means a change. A banned name, a lower score or an equal one already verified gives no
      // row.
      changed = !Run("rp_put", {replay.board, replay.name, std::to_string(replay.claimed), key, banKey,
                                std::to_string(replay.id), token_})
                     .empty();
    }
    // Comes after the entry because the two commit separately. If the process stops in between,
    // the replay is still running and can be claimed again once stale; repeating rp_put then
    // changes nothing. The other order could leave a verified replay without its entry.
    Run("rp_finish", {std::to_string(replay.id), result.status, result.reason, std::to_string(nowMs)});
    return changed;
  }

  std::optional<ReplayStatus> Status(std::int64_t id) override {
    auto rows = Run("rp_status", {std::to_string(id)});
    if (rows.empty()) return std::nullopt;
    return ReplayStatus{rows[0][0], rows[0][1]};
  }

  // Empty both for an unknown id and for a replay whose bytes were removed. The pair is the bytes,
  // then the board.
  std::optional<std::pair<std::string, std::string>> Bytes(std::int64_t id) override {
    auto rows = Run("rp_bytes", {std::to_string(id)});
    if (rows.empty()) return std::nullopt;
    return std::pair{rows[0][0], rows[0][1]};
  }

  std::vector<Entry> Top(const std::string& board, int limit) override {
    std::vector<Entry> out;
    for (const Row& r : Run("rp_top", {board, std::to_string(limit)}))
      out.push_back({r[0], std::stoll(r[1]), r[2] == "1", std::stoll(r[3])});
    return out;
  }

  std::int64_t Low(const std::string& board, int listLength) override {
    // A list of 100 skips 99 rows and reads the hundredth score; a shorter board gives no row, so
    // 0. `listLength` must be at least 1, since PostgreSQL rejects a negative OFFSET.
    auto rows = Run("rp_low", {board, std::to_string(listLength - 1)});
    return rows.empty() ? 0 : std::stoll(rows[0][0]);
  }

  std::vector<ReplayListing> List(int limit) override {
    std::vector<ReplayListing> out;
    for (const Row& r : Run("rp_list", {std::to_string(limit)}))
      out.push_back({std::stoll(r[0]), r[1], r[2], r[3], r[4], std::stoll(r[5]), std::stoll(r[6]), std::stoll(r[7])});
    return out;
  }

  bool Remove(std::int64_t id) override {
    // Unlinked first, so a failure between the two statements leaves no entry pointing at a replay
    // without bytes. The result is true only if there were bytes to remove.
    Run("rp_unlink", {std::to_string(id)});
    return !Run("rp_remove", {std::to_string(id)}).empty();
  }

  int RemoveOlder(std::int64_t beforeMs) override {
    return static_cast<int>(Run("rp_remove_older", {std::to_string(beforeMs)}).size());
  }

 private:
  // Takes a lease for one statement and copies the answer out before giving it back. No
  // transaction spans two calls, so callers that need several statements depend on their order.
  std::vector<Row> Run(const char* statement, const std::vector<std::string>& params) {
    std::vector<const char*> ptrs;
    // The pointers borrow from `params`. Text ends at its first zero byte, which is why Add()
    // sends the replay as hex; an empty string is sent as '', not as NULL.
    for (const std::string& p : params) ptrs.push_back(p.c_str());
    auto lease = pool_.Acquire();
    pg::Result r = pool_.Exec(lease, statement, ptrs);
    std::vector<Row> rows;
    const int n = PQntuples(r.get()), cols = PQnfields(r.get());
    for (int i = 0; i < n; ++i) {
      Row row;
      for (int c = 0; c < cols; ++c) {
        const char* v = PQgetvalue(r.get(), i, c);
        const int len = PQgetlength(r.get(), i, c);
        // A NULL becomes an empty string, so statements whose callers parse a number must not
        // return NULL there.
        row.push_back(PQftype(r.get(), c) == kByteaOid && !PQgetisnull(r.get(), i, c) ? pg::FromByteaHex(v, len)
                                                                                         : std::string(v, len));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::string token_;
  pg::ConnectionPool pool_;
};

}  // namespace

// Runs no migration: the replays' tables come with schema version 3, which OpenPostgresStore()
// brings in through pg::Migrate().
std::unique_ptr<ReplayStore> OpenPostgresReplays(const std::string& url, const StoreSettings& settings) {
  try {
    return std::make_unique<PostgresReplays>(url, settings);
  } catch (const std::exception& e) {
    throw std::runtime_error(HideDatabaseSecrets(e.what(), url));
  }
}

}  // namespace vs
