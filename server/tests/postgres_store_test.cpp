// The storage contract on a real PostgreSQL server: bests kept under concurrent writers,
// the order of equal scores, moderation, the schema version, an outage and the recovery
// after it, and change notices reaching another store on the same database.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "server/store/postgres/postgres_store.h"
#include "server/tests/postgres_fixture.h"

namespace vs {
namespace {

using namespace std::chrono_literals;
using testing::PostgresTest;

// Runs one SQL text on the test database (for what the store does not offer: plans,
// a forged schema version, a bulk load).
std::string Sql(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, sql.c_str());
  std::string out;
  const ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) ADD_FAILURE() << PQresultErrorMessage(r);
  for (int i = 0; i < PQntuples(r); ++i) out += std::string(PQgetvalue(r, i, 0)) + "\n";
  PQclear(r);
  PQfinish(c);
  return out;
}

// ---- best kept per name, and the order of equal scores ----

struct Step {
  Board board;
  const char* name;
  std::int64_t score;
  bool changes;
};

struct KeepCase {
  const char* label;
  std::vector<Step> steps;
  std::vector<Entry> normalTop;  // the normal board afterwards
};

class KeepBestTest : public PostgresTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepBestTest, KeepsEachNamesBest) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  for (const Step& s : GetParam().steps)
    EXPECT_EQ(store->Submit(s.board, s.name, s.score), s.changes)
        << BoardName(s.board) << " " << s.name << " " << s.score;
  EXPECT_EQ(store->Top(Board::Normal, 10), GetParam().normalTop);
}

const KeepCase kKeepCases[] = {
    {"LowerAndEqualNeverLower",
     {{Board::Normal, "ann", 500, true}, {Board::Normal, "ann", 499, false},
      {Board::Normal, "ann", 500, false}, {Board::Normal, "ann", 0, false}},
     {{"ann", 500}}},
    {"HigherRaises",
     {{Board::Normal, "ann", 5, true}, {Board::Normal, "ann", 6, true}, {Board::Normal, "bob", 7, true}},
     {{"bob", 7}, {"ann", 6}}},
    {"TiesKeepTheEarlierHolderFirst",
     {{Board::Normal, "ann", 100, true}, {Board::Normal, "bob", 100, true}, {Board::Normal, "cat", 100, true}},
     {{"ann", 100}, {"bob", 100}, {"cat", 100}}},
    // bob was on the board first, but reached 100 after ann did.
    {"ARaiseToATieGoesBehind",
     {{Board::Normal, "bob", 50, true}, {Board::Normal, "ann", 100, true}, {Board::Normal, "bob", 100, true}},
     {{"ann", 100}, {"bob", 100}}},
    {"AnEqualResubmissionKeepsItsPlace",
     {{Board::Normal, "ann", 100, true}, {Board::Normal, "bob", 100, true}, {Board::Normal, "ann", 100, false}},
     {{"ann", 100}, {"bob", 100}}},
    {"BoardsAreSeparate",
     {{Board::Rain, "ann", 900, true}, {Board::Campaign, "ann", 9, true}, {Board::Normal, "ann", 3, true},
      {Board::Rain, "bob", 1000, true}},
     {{"ann", 3}}},
    // One entry for names that look the same, under the spelling first listed.
    {"LookAlikesAreOneName",
     {{Board::Normal, "Ann", 1, true}, {Board::Normal, "ann", 2, true}, {Board::Normal, "\u0410NN", 3, true},
      {Board::Normal, "Ann 2", 1, true}, {Board::Normal, "ANN", 2, false}},
     {{"Ann", 3}, {"Ann 2", 1}}},
};
INSTANTIATE_TEST_SUITE_P(Postgres, KeepBestTest, ::testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.label); });

class PostgresStoreTest : public PostgresTest {};

TEST_F(PostgresStoreTest, TopIsBestFirstAndCutAtTheLimit) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  for (int i = 0; i < 25; ++i) store->Submit(Board::Rain, "p" + std::to_string(i), (i * 7) % 25);
  const auto top = store->Top(Board::Rain, 10);
  ASSERT_EQ(top.size(), 10u);
  for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].score, 24 - static_cast<int>(i));
  EXPECT_EQ(store->Top(Board::Rain, 100).size(), 25u);
  EXPECT_TRUE(store->Top(Board::Rain, 0).empty());
  EXPECT_TRUE(store->Top(Board::Normal, 10).empty());
}

// Names come back byte for byte, whatever they hold (the values are bound, never spliced).
TEST_F(PostgresStoreTest, NamesComeBackAsStored) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  const std::vector<std::string> names = {
      "Жанна_1", "名前テスト", "o'brien", "a\"b", "x'); DROP TABLE board_entries; --", "back\\slash",
      "<script>alert(1)</script>", "Žygimantas"};
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(store->Submit(Board::Campaign, names[i], static_cast<std::int64_t>(100 - i)));
  const auto top = store->Top(Board::Campaign, 20);
  ASSERT_EQ(top.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(top[i].name, names[i]);
}

TEST_F(PostgresStoreTest, LargeScoresSurvive) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  const std::int64_t big = 9'000'000'000'000'000'000;
  ASSERT_TRUE(store->Submit(Board::Normal, "big", big));
  EXPECT_EQ(store->Top(Board::Normal, 1), (std::vector<Entry>{{"big", big}}));
}

TEST_F(PostgresStoreTest, RemoveAndBan) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  for (Board b : kBoards) {
    store->Submit(b, "cheat", 999);
    store->Submit(b, "fair", 10);
  }
  store->Submit(Board::Normal, "Cheat", 5);  // the same name: changes nothing

  EXPECT_TRUE(store->Remove(Board::Rain, "fair"));
  EXPECT_FALSE(store->Remove(Board::Rain, "fair"));
  EXPECT_EQ(store->Top(Board::Rain, 10), (std::vector<Entry>{{"cheat", 999}}));

  EXPECT_FALSE(store->IsBanned("cheat"));
  EXPECT_EQ(store->Ban("cheat"), 3);
  EXPECT_TRUE(store->IsBanned("cheat"));
  EXPECT_TRUE(store->IsBanned("Ch.eat")) << "bans hold against case and inserted punctuation";
  EXPECT_EQ(store->Ban("cheat"), 0);  // twice is harmless
  for (Board b : kBoards)
    for (const Entry& e : store->Top(b, 10)) EXPECT_NE(e.name, "cheat") << BoardName(b);
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"fair", 10}}));

  // A banned name stays off the boards, even if the caller forgot to check.
  EXPECT_FALSE(store->Submit(Board::Normal, "cheat", 5000));
  EXPECT_EQ(store->Top(Board::Normal, 1), (std::vector<Entry>{{"fair", 10}}));
}

// Writers on several threads and two stores (two server processes) race on the same
// names; every name ends with the highest score anyone sent for it.
TEST_F(PostgresStoreTest, ConcurrentSubmittersEndWithTheRightBests) {
  if (IsSkipped() || HasFailure()) return;
  auto first = OpenPostgresStore(url_);
  auto second = OpenPostgresStore(url_);
  constexpr int kThreads = 8, kPerThread = 150, kNames = 12;
  std::vector<std::map<std::string, std::int64_t>> sent(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> errors{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Store& store = t % 2 ? *second : *first;
      std::mt19937 rng(static_cast<unsigned>(t + 1));
      for (int i = 0; i < kPerThread; ++i) {
        const std::string name = "n" + std::to_string(rng() % kNames);
        const std::int64_t score = rng() % 100000;
        try {
          store.Submit(Board::Normal, name, score);
          auto& best = sent[t][name];
          best = std::max(best, score);
        } catch (const StoreUnavailable&) {
          ++errors;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(errors, 0);
  std::map<std::string, std::int64_t> expected;
  for (const auto& m : sent)
    for (const auto& [name, score] : m) expected[name] = std::max(expected[name], score);
  std::map<std::string, std::int64_t> stored;
  const auto top = first->Top(Board::Normal, 100);
  for (const Entry& e : top) stored[e.name] = e.score;
  EXPECT_EQ(stored, expected);
  EXPECT_TRUE(std::is_sorted(top.begin(), top.end(),
                             [](const Entry& a, const Entry& b) { return a.score > b.score; }));
}

// ---- schema ----

TEST_F(PostgresStoreTest, ServersStartingTogetherMigrateOnce) {
  if (IsSkipped() || HasFailure()) return;
  std::vector<std::thread> threads;
  std::atomic<int> opened{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      try {
        if (OpenPostgresStore(url_)) ++opened;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(opened, 4);
  EXPECT_EQ(Sql(url_, "SELECT version FROM vaylo_schema"), "3\n");
}

// A database an older server (schema 1) left, with look-alikes listed side by side and a
// ban: every entry stays as spelt; the best of the look-alikes is the one raised later.
TEST_F(PostgresStoreTest, ASchemaOneDatabaseKeepsItsEntriesAndComparesByKeys) {
  if (IsSkipped() || HasFailure()) return;
  Sql(url_, R"sql(
CREATE TABLE vaylo_schema (version integer NOT NULL);
INSERT INTO vaylo_schema VALUES (1);
CREATE SEQUENCE board_entries_reached_seq AS bigint;
CREATE TABLE board_entries (
  board text NOT NULL, name text NOT NULL, score bigint NOT NULL,
  reached bigint NOT NULL DEFAULT nextval('board_entries_reached_seq'),
  updated_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (board, name));
CREATE INDEX board_entries_rank ON board_entries (board, score DESC, reached) INCLUDE (name);
CREATE TABLE banned_names (name text PRIMARY KEY, banned_at timestamptz NOT NULL DEFAULT now());
INSERT INTO board_entries (board, name, score) VALUES
  ('normal', 'Bob', 30), ('normal', 'bob', 40), ('normal', 'BOB', 10), ('rain', 'bob', 5),
  ('normal', 'x"y\z', 7), ('normal', 'Troll', 6);
INSERT INTO banned_names (name) VALUES ('Troll');
)sql");
  auto store = OpenPostgresStore(url_);
  EXPECT_EQ(Sql(url_, "SELECT version FROM vaylo_schema"), "3\n");
  EXPECT_EQ(store->Top(Board::Normal, 10),
            (std::vector<Entry>{{"bob", 40}, {"Bob", 30}, {"BOB", 10}, {"x\"y\\z", 7}, {"Troll", 6}}));
  EXPECT_TRUE(store->Submit(Board::Normal, "Bob", 45));
  EXPECT_FALSE(store->Submit(Board::Normal, "X\"Y\\Z", 7)) << "keys filled in for every name";
  EXPECT_EQ(store->Top(Board::Normal, 2), (std::vector<Entry>{{"bob", 45}, {"Bob", 30}}));
  EXPECT_TRUE(store->IsBanned("TROLL"));
  EXPECT_TRUE(store->Remove(Board::Normal, "BOB"));
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"x\"y\\z", 7}, {"Troll", 6}}));
}

TEST_F(PostgresStoreTest, RefusesASchemaNewerThanItKnows) {
  if (IsSkipped() || HasFailure()) return;
  { auto store = OpenPostgresStore(url_); store->Submit(Board::Normal, "kept", 1); }
  Sql(url_, "UPDATE vaylo_schema SET version = 99");
  try {
    OpenPostgresStore(url_);
    ADD_FAILURE() << "opened a database of a newer schema";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Sql(url_, "SELECT name FROM board_entries"), "kept\n");  // nothing touched
}

TEST_F(PostgresStoreTest, AnUnreachableDatabaseFailsToOpenClearly) {
  if (IsSkipped() || HasFailure()) return;
  try {
    OpenPostgresStore("postgresql:///nosuchdb?host=" + cluster().dir() + "&user=postgres");
    ADD_FAILURE() << "opened a missing database";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nosuchdb"), std::string::npos) << e.what();
  }
}

// The view and the check read the first rows of the rank index, not the whole board.
TEST_F(PostgresStoreTest, TopIsAnIndexScanOnALargeBoard) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  Sql(url_, "INSERT INTO board_entries (board, name, score, name_key, ban_key) "
            "SELECT 'normal', 'p' || i, i % 5000, 'P' || i, 'P' FROM generate_series(1, 50000) i; "
            "ANALYZE board_entries");
  const std::string plan = Sql(url_, "EXPLAIN SELECT name, score FROM board_entries WHERE board = 'normal' "
                                     "ORDER BY score DESC, reached LIMIT 10");
  EXPECT_NE(plan.find("Index"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  EXPECT_EQ(store->Top(Board::Normal, 1).at(0).score, 4999);
}

// ---- outage ----

TEST_F(PostgresStoreTest, DatabaseDownMeansUnavailableAndItRecovers) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  ASSERT_TRUE(store->Submit(Board::Normal, "before", 10));
  ASSERT_TRUE(store->Healthy());

  cluster().Stop();
  EXPECT_THROW(store->Submit(Board::Normal, "during", 20), StoreUnavailable);
  EXPECT_THROW(store->Top(Board::Normal, 10), StoreUnavailable);
  EXPECT_THROW(store->IsBanned("x"), StoreUnavailable);
  EXPECT_FALSE(store->Healthy());

  cluster().Start();
  ASSERT_TRUE(cluster().running());
  EXPECT_TRUE(store->Submit(Board::Normal, "after", 30));
  EXPECT_TRUE(store->Healthy());
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"after", 30}, {"before", 10}}));
}

// Connections that sat in the pool across a restart are noticed and replaced.
TEST_F(PostgresStoreTest, PooledConnectionsSurviveARestart) {
  if (IsSkipped() || HasFailure()) return;
  auto store = OpenPostgresStore(url_);
  // Fill the pool with several idle connections.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { store->Submit(Board::Rain, "w" + std::to_string(i), i + 1); });
  for (auto& t : threads) t.join();
  cluster().Stop();
  cluster().Start();
  ASSERT_TRUE(cluster().running());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(store->Submit(Board::Rain, "x" + std::to_string(i), 100 + i));
  EXPECT_EQ(store->Top(Board::Rain, 10).size(), 8u);
}

// ---- change notices between stores ----

// Records which boards a store was told about.
class ChangeLog {
 public:
  std::function<void(Board)> Callback() {
    return [this](Board b) {
      std::lock_guard lock(m_);
      seen_.push_back(b);
      cv_.notify_all();
    };
  }
  // Waits until `b` has been reported since the last Clear.
  bool WaitFor(Board b, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return std::count(seen_.begin(), seen_.end(), b) > 0; });
  }
  bool WaitForAll() {
    for (Board b : kBoards)
      if (!WaitFor(b)) return false;
    return true;
  }
  std::vector<Board> Take() {
    std::lock_guard lock(m_);
    return std::exchange(seen_, {});
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Board> seen_;
};

TEST_F(PostgresStoreTest, ChangesReachTheOtherStoreButNotTheWriter) {
  if (IsSkipped() || HasFailure()) return;
  auto listener = OpenPostgresStore(url_);
  auto writer = OpenPostgresStore(url_);
  ChangeLog log;
  listener->OnExternalChange(log.Callback());
  ASSERT_TRUE(log.WaitForAll()) << "listening starts by reporting every board";
  log.Take();

  // Notices arrive in commit order: by the time the rain notice is here, one for the
  // listener's own normal write would be too.
  listener->Submit(Board::Normal, "own", 5);
  writer->Submit(Board::Rain, "other", 7);
  ASSERT_TRUE(log.WaitFor(Board::Rain));
  EXPECT_EQ(log.Take(), std::vector<Board>{Board::Rain});

  // A write that changes nothing tells nobody.
  writer->Submit(Board::Rain, "other", 3);
  writer->Submit(Board::Campaign, "lvl", 2);
  ASSERT_TRUE(log.WaitFor(Board::Campaign));
  EXPECT_EQ(log.Take(), std::vector<Board>{Board::Campaign});

  EXPECT_TRUE(writer->Remove(Board::Rain, "other"));
  ASSERT_TRUE(log.WaitFor(Board::Rain));
  log.Take();
  writer->Submit(Board::Normal, "banned", 1);
  writer->Submit(Board::Campaign, "banned", 1);
  ASSERT_TRUE(log.WaitFor(Board::Campaign));
  log.Take();
  EXPECT_EQ(writer->Ban("banned"), 2);
  ASSERT_TRUE(log.WaitFor(Board::Normal));
  ASSERT_TRUE(log.WaitFor(Board::Campaign));
}

TEST_F(PostgresStoreTest, ListeningResumesAfterARestart) {
  if (IsSkipped() || HasFailure()) return;
  auto listener = OpenPostgresStore(url_);
  auto writer = OpenPostgresStore(url_);
  ChangeLog log;
  listener->OnExternalChange(log.Callback());
  ASSERT_TRUE(log.WaitForAll());
  log.Take();

  cluster().Stop();
  // While nobody can listen, every board counts as changed (caches expire on their own).
  EXPECT_TRUE(log.WaitForAll());
  cluster().Start();
  ASSERT_TRUE(cluster().running());
  // Wait until the listener listens again (it reports every board then), then a write
  // must reach it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (Sql(url_, "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'LISTEN%'") != "1\n") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the listener did not come back";
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(100ms);
  log.Take();
  writer->Submit(Board::Rain, "back", 1);
  EXPECT_TRUE(log.WaitFor(Board::Rain));
}

}  // namespace
}  // namespace vs
