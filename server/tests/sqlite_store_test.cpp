// The SQLite engine on its own: bests and ties, moderation, schema versions, the index
// the view reads, and the notice of writes by another process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

#include "server/store/sqlite/sqlite_store.h"
#include "server/store/store.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

// Tests the SQLite store through the Store interface, with raw sqlite3 connections to the same
// file used to prepare, inspect or lock what the store works on. Each test has its own folder, and
// `path` is built from `dir`, so `dir` must be declared first. Stores are locals, closed before
// the folder goes. SqliteGroupCommitTest adds a way to force submissions into one write: a side
// connection holds the lock, a leader blocks on it, the others queue one by one, and the released
// lock lets them all through.
class SqliteStoreTest : public testing::Test {
 protected:
  test::TempDir dir;
  std::string path = dir / "boards.db";
};

// Ranks go by score, then by when the name reached that score. A keeps its first place because
// sending 10 again changes nothing, while C, stored at 9, takes its place in the tie only when it
// gets to 10.
TEST_F(SqliteStoreTest, KeepsTheBestPerNameAndBoardWithTiesInTheOrderReached) {
  auto store = OpenStore("sqlite:" + path, "");
  EXPECT_TRUE(store->Submit(Board::Normal, "A", 10));
  EXPECT_TRUE(store->Submit(Board::Normal, "B", 10));
  EXPECT_FALSE(store->Submit(Board::Normal, "A", 10)) << "equal: unchanged";
  EXPECT_FALSE(store->Submit(Board::Normal, "A", 3)) << "lower: unchanged";
  EXPECT_TRUE(store->Submit(Board::Normal, "C", 9));
  EXPECT_TRUE(store->Submit(Board::Normal, "C", 10)) << "raised: now tied, behind the earlier two";
  EXPECT_TRUE(store->Submit(Board::Rain, "A", 1));
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"A", 10}, {"B", 10}, {"C", 10}}));
  EXPECT_EQ(store->Top(Board::Normal, 2), (std::vector<Entry>{{"A", 10}, {"B", 10}}));
  EXPECT_EQ(store->Top(Board::Rain, 10), (std::vector<Entry>{{"A", 1}}));
  EXPECT_TRUE(store->Top(Board::Campaign, 10).empty());
  // The same order after reopening.
  store.reset();
  store = OpenStore("sqlite:" + path, "");
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"A", 10}, {"B", 10}, {"C", 10}}));
}

// A database of schema version 1, as an older server left it: names compared exactly, so
// look-alikes could be listed side by side, and `reached` held a global counter.
void WriteVersion1Database(const std::string& path, const char* rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string sql =
      std::string("CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
                  "INSERT INTO meta(key, value) VALUES('reached', 0);"
                  "CREATE TABLE scores(board TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
                  "  reached INTEGER NOT NULL, PRIMARY KEY(board, name)) WITHOUT ROWID;"
                  "CREATE INDEX scores_rank ON scores(board, score DESC, reached);"
                  "CREATE TABLE banned(name TEXT PRIMARY KEY, banned_at INTEGER NOT NULL) WITHOUT ROWID;"
                  "PRAGMA user_version = 1;") +
      rows;
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// A new best still goes behind every equal score already there, and a removed holder
// leaves no gap.
TEST_F(SqliteStoreTest, NewTiesGoBehindRowsAnOlderServerWrote) {
  WriteVersion1Database(path, "INSERT INTO scores(board, name, score, reached) VALUES"
                              "('normal', 'Old1', 50, 7000), ('normal', 'Old2', 50, 9000), ('rain', 'R', 50, 9500)");
  auto store = OpenStore("sqlite:" + path, "");
  EXPECT_TRUE(store->Submit(Board::Normal, "New", 50));
  EXPECT_TRUE(store->Submit(Board::Normal, "Low", 49));
  EXPECT_TRUE(store->Submit(Board::Normal, "Low", 50)) << "raised into the tie: last of it";
  EXPECT_EQ(store->Top(Board::Normal, 10),
            (std::vector<Entry>{{"Old1", 50}, {"Old2", 50}, {"New", 50}, {"Low", 50}}));
  EXPECT_TRUE(store->Remove(Board::Normal, "Low"));
  EXPECT_TRUE(store->Submit(Board::Normal, "Later", 50));
  EXPECT_EQ(store->Top(Board::Normal, 10),
            (std::vector<Entry>{{"Old1", 50}, {"Old2", 50}, {"New", 50}, {"Later", 50}}));
}

// Look-alikes an older server listed side by side all stay, spelt as they were; the
// best of them is the entry a new submission under any of their spellings raises, and
// bans made before compare by the keys from then on.
TEST_F(SqliteStoreTest, LookAlikesAnOlderServerListedAreKeptAndTheBestOfThemIsRaised) {
  WriteVersion1Database(path,
                        "INSERT INTO scores(board, name, score, reached) VALUES"
                        "('normal', 'Bob', 30, 1), ('normal', 'bob', 40, 2), ('normal', 'BOB', 10, 3),"
                        "('rain', 'bob', 5, 4), ('normal', 'Troll', 7, 5);"
                        "INSERT INTO banned(name, banned_at) VALUES('Troll', 0);");
  auto store = OpenStore("sqlite:" + path, "");
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"bob", 40}, {"Bob", 30}, {"BOB", 10}, {"Troll", 7}}));
  EXPECT_TRUE(store->Submit(Board::Normal, "Bob", 45)) << "raises the best of the three, under its spelling";
  EXPECT_FALSE(store->Submit(Board::Normal, "BOB", 20)) << "below that best: nothing changes";
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"bob", 45}, {"Bob", 30}, {"BOB", 10}, {"Troll", 7}}));
  EXPECT_TRUE(store->IsBanned("TROLL"));
  EXPECT_FALSE(store->Submit(Board::Rain, "troll", 1));
  EXPECT_TRUE(store->Remove(Board::Normal, "b0b")) << "removes the name with its look-alikes";
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"Troll", 7}}));
  EXPECT_EQ(store->Top(Board::Rain, 10), (std::vector<Entry>{{"bob", 5}}));
  EXPECT_TRUE(store->Submit(Board::Normal, "Bob", 1)) << "and the name can come back";
}

// A ban that catches one of look-alikes listed together (B0b by its letters "BB" is not
// banned, BOb is) takes the whole group: the name they share is one name now.
TEST_F(SqliteStoreTest, ABanTakesLookAlikesListedTogetherAsOne) {
  WriteVersion1Database(path, "INSERT INTO scores(board, name, score, reached) VALUES"
                              "('normal', 'BOb', 50, 1), ('normal', 'B0b', 40, 2), ('normal', 'Ann', 1, 3)");
  auto store = OpenStore("sqlite:" + path, "");
  EXPECT_EQ(store->Ban("B.o.b"), 2);
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"Ann", 1}}));
  EXPECT_TRUE(store->Submit(Board::Normal, "B0b", 60)) << "not banned itself, and no entry left behind";
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"B0b", 60}, {"Ann", 1}}));
}

// Names that look the same are one entry; names that only look alike to a careless eye
// (digits and spaces count) stay apart. Bans cover what the ban key hides.
TEST_F(SqliteStoreTest, LookAlikesAreOneEntryAndBansCoverTheirDisguises) {
  auto store = OpenStore("sqlite:" + path, "");
  EXPECT_TRUE(store->Submit(Board::Normal, "Ren\u00e9e", 10));  // precomposed é
  EXPECT_TRUE(store->Submit(Board::Normal, "RENE\u0301E", 20)) << "decomposed, other case: the same name";
  EXPECT_TRUE(store->Submit(Board::Normal, "Renee", 5)) << "without the accent: another name";
  EXPECT_TRUE(store->Submit(Board::Normal, "Bob 1", 3));
  EXPECT_TRUE(store->Submit(Board::Normal, "Bob 2", 3));
  EXPECT_FALSE(store->Submit(Board::Normal, "\u0412\u043eb 1", 2)) << "Cyrillic Во is Bo: Bob 1, lower";
  const auto top = store->Top(Board::Normal, 10);
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0], (Entry{"Ren\u00e9e", 20}));
  EXPECT_EQ(store->Ban("Mallory"), 0);
  for (const char* disguise : {"mallory", "MALLORY", "M.a.l.l.o.r.y", "Mal lory", "Mallory2", "\u041c\u0430llory",
                               "\uff2d\uff41llory", "Ma\u0301llory"}) {
    EXPECT_TRUE(store->IsBanned(disguise)) << disguise;
    EXPECT_FALSE(store->Submit(Board::Rain, disguise, 1)) << disguise;
  }
  EXPECT_FALSE(store->IsBanned("Mallor"));
  EXPECT_TRUE(store->Top(Board::Rain, 10).empty());
  // A name without letters is banned by its name key alone, not every such name.
  store->Ban("123");
  EXPECT_TRUE(store->IsBanned("I23")) << "I looks like 1";
  EXPECT_FALSE(store->IsBanned("456"));
  EXPECT_TRUE(store->Submit(Board::Rain, "456", 1));
}

// The log is copied back into the database file while the server runs, not only when it
// stops: the file grows once enough has been written.
TEST_F(SqliteStoreTest, TheLogIsCheckpointedWhileRunning) {
  auto store = OpenStore("sqlite:" + path, "");
  const auto before = std::filesystem::file_size(path);
  // In write-ahead mode commits go to a separate log, so the main file keeps its size until a
  // checkpoint copies pages back. One thread submits, so these 1500 writes are not merged into
  // batches.
  for (int i = 0; i < 1500; ++i) store->Submit(Board::Normal, "name" + std::to_string(i), i);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::filesystem::file_size(path) == before && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(std::filesystem::file_size(path), before);
  EXPECT_EQ(store->Top(Board::Normal, 1), (std::vector<Entry>{{"name1499", 1499}}));
}

TEST_F(SqliteStoreTest, RemoveAndBan) {
  auto store = OpenStore("sqlite:" + path, "");
  store->Submit(Board::Normal, "Troll", 99);
  store->Submit(Board::Rain, "Troll", 99);
  store->Submit(Board::Normal, "Ana", 5);
  EXPECT_TRUE(store->Remove(Board::Normal, "Ana"));
  EXPECT_FALSE(store->Remove(Board::Normal, "Ana"));
  EXPECT_FALSE(store->IsBanned("Troll"));
  EXPECT_EQ(store->Ban("Troll"), 2);
  EXPECT_TRUE(store->IsBanned("Troll"));
  EXPECT_TRUE(store->IsBanned("troll")) << "bans compare without letter case";
  EXPECT_FALSE(store->Submit(Board::Campaign, "Troll", 1)) << "a banned name is never stored";
  EXPECT_TRUE(store->Top(Board::Normal, 10).empty());
  EXPECT_TRUE(store->Top(Board::Campaign, 10).empty());
  EXPECT_EQ(store->Ban("Troll"), 0) << "banning twice is harmless";
}

TEST_F(SqliteStoreTest, SchemaVersionIsRecordedAndANewerOneIsRefused) {
  OpenStore("sqlite:" + path, "").reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), kSqliteSchemaVersion);
  sqlite3_finalize(s);
  // Write-ahead mode is recorded in the file, so this connection sees what the store chose.
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  try {
    OpenStore("sqlite:" + path, "");
    FAIL() << "a newer schema must be refused";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST_F(SqliteStoreTest, NotADatabaseIsAClearError) {
  { std::ofstream(path) << "this is not a database file, just text that happens to be here"; }
  // sqlite3_open alone accepts such a file, since SQLite reads the header only on first use;
  // OpenStore has to read something to throw here.
  EXPECT_THROW(OpenStore("sqlite:" + path, ""), std::runtime_error);
  EXPECT_THROW(OpenStore("mysql://x", ""), std::runtime_error);
}

TEST_F(SqliteStoreTest, TheViewReadsTheRankIndexWithoutSorting) {
  auto store = OpenStore("sqlite:" + path, "");
  // 500 names over 37 scores give 13 or 14 names per score, so the index must supply the tie order
  // too.
  for (int i = 0; i < 500; ++i) store->Submit(Board::Normal, "n" + std::to_string(i), i % 37);
  std::string plan = SqliteTopQueryPlan(*store);
  EXPECT_NE(plan.find("scores_rank"), std::string::npos) << plan;
  // SQLite's plan names a temporary B-tree when it has to sort rows itself.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << "no sort step: " << plan;
}

TEST_F(SqliteStoreTest, AnotherConnectionsWriteIsNoticed) {
  auto store = OpenStore("sqlite:" + path, "");
  std::atomic<int> notices{0};
  store->OnExternalChange([&](Board) { notices.fetch_add(1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the watcher has its first look
  // The first look may itself count as a change, so later notices are measured against this value.
  int before = notices.load();
  // A second store has its own connection, which stands for another process.
  auto other = OpenStore("sqlite:" + path, "");
  other->Submit(Board::Rain, "Ana", 5);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (notices.load() == before && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(notices.load(), before);
  // The callback refers to `notices`, which is destroyed before `store` because it was declared
  // later, so the callback is taken off first.
  store->OnExternalChange({});
}

TEST_F(SqliteStoreTest, ConcurrentSubmittersEndWithEveryBest) {
  auto store = OpenStore("sqlite:" + path, "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread 3 sends the highest score for each name, 300 + i, whatever the interleaving: p0
      // ends at 300 and p49 at 349, with no ties.
      for (int i = 0; i < 50; ++i) store->Submit(Board::Normal, "p" + std::to_string(i), t * 100 + i);
    });
  for (auto& th : threads) th.join();
  auto top = store->Top(Board::Normal, 100);
  ASSERT_EQ(top.size(), 50u);
  EXPECT_EQ(top.front(), (Entry{"p49", 349}));
  EXPECT_EQ(top.back(), (Entry{"p0", 300}));
}


// Group commit: submissions that arrive while a write is under way are written together.
// The fixture lines them up in one batch: another connection holds the write lock, so
// the first submission (the leader) waits inside its write while the others queue in a
// known order; then the lock is let go.
class SqliteGroupCommitTest : public SqliteStoreTest {
 protected:
  // `changed` false with an empty error means the store took the submission but had nothing to
  // write.
  struct Outcome {
    bool changed = false;
    std::string error;  // empty: accepted
  };

  std::vector<Outcome> SubmitInOneBatch(Store& store, const std::vector<Entry>& submissions) {
    sqlite3* side = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &side), SQLITE_OK);
    // IMMEDIATE takes the write lock at once rather than at the first write.
    EXPECT_EQ(sqlite3_exec(side, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string leadError;
    std::thread lead([&] {
      try {
        store.Submit(Board::Normal, "Lead", 1);
      } catch (const StoreUnavailable& e) {
        leadError = e.what();
      }
    });
    // Without this wait one of the submissions below could become the leader and be written apart
    // from the rest.
    WaitFor([&] { return SqliteWriteQueueOf(store).writing; });
    // Sized in advance: each thread writes only its own element, and no reallocation can move it.
    std::vector<Outcome> out(submissions.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < submissions.size(); ++i) {
      threads.emplace_back([&, i] {
        try {
          out[i].changed = store.Submit(Board::Normal, submissions[i].name, submissions[i].score);
        } catch (const StoreUnavailable& e) {
          out[i].error = e.what();
        }
      });
      // The next thread starts only when this one is queued, so the batch order equals the order
      // of `submissions`. The leader isn't counted in `queued`.
      WaitFor([&] { return SqliteWriteQueueOf(store).queued == i + 1; });
    }
    EXPECT_TRUE(SqliteWriteQueueOf(store).writing) << "the leader still waits for the lock";
    sqlite3_exec(side, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(side);
    lead.join();
    for (auto& t : threads) t.join();
    EXPECT_EQ(leadError, "");
    return out;
  }

 private:
  // ASSERT_TRUE needs a void function and leaves only this one: after a timeout the test is marked
  // failed but SubmitInOneBatch goes on, so its threads still get joined.
  template <class F>
  static void WaitFor(F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_TRUE(done());
  }
};

TEST_F(SqliteGroupCommitTest, ARefusedSubmissionFailsAloneAndTheRestOfItsBatchIsWritten) {
  auto store = OpenStore("sqlite:" + path, "");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // A statement of the batch that fails in the database itself, as a constraint would.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.name = 'Refused' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The trigger is part of the schema in the file, so it also acts on the store's connection.
  // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, which lets the
  // batch carry on.
  sqlite3_close(db);
  auto out = SubmitInOneBatch(*store, {{"Ana", 30}, {"Refused", 99}, {"Bob", 20}, {"Refused", 98}, {"Cy", 10}});
  ASSERT_EQ(out.size(), 5u);
  for (std::size_t i : {0u, 2u, 4u}) {
    EXPECT_EQ(out[i].error, "") << i;
    EXPECT_TRUE(out[i].changed) << i;
  }
  EXPECT_NE(out[1].error.find("refused by the test"), std::string::npos) << out[1].error;
  EXPECT_NE(out[3].error.find("refused by the test"), std::string::npos) << out[3].error;
  EXPECT_EQ(store->Top(Board::Normal, 10),
            (std::vector<Entry>{{"Ana", 30}, {"Bob", 20}, {"Cy", 10}, {"Lead", 1}}));
}

TEST_F(SqliteGroupCommitTest, ABatchKeepsBestsAndTiesInTheOrderSubmitted) {
  auto store = OpenStore("sqlite:" + path, "");
  ASSERT_TRUE(store->Submit(Board::Normal, "Old", 50));
  auto out = SubmitInOneBatch(*store, {{"B", 50}, {"A", 10}, {"C", 50}, {"A", 70}, {"A", 20}, {"D", 70}, {"Old", 50}});
  // Each result is judged against the submissions ahead of it in the batch: A at 10 counts as a
  // change although 70 follows, 20 after 70 doesn't, and Old only repeats its 50.
  const bool changed[] = {true, true, true, true, false, true, false};
  ASSERT_EQ(out.size(), std::size(changed));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].error, "") << i;
    EXPECT_EQ(out[i].changed, changed[i]) << i;
  }
  // A gets to 70 before D, and Old held 50 before the batch, so it stays ahead of B and C.
  EXPECT_EQ(store->Top(Board::Normal, 10),
            (std::vector<Entry>{{"A", 70}, {"D", 70}, {"Old", 50}, {"B", 50}, {"C", 50}, {"Lead", 1}}));
  // Written for good: the same after reopening.
  store.reset();
  store = OpenStore("sqlite:" + path, "");
  EXPECT_EQ(store->Top(Board::Normal, 2), (std::vector<Entry>{{"A", 70}, {"D", 70}}));
}

TEST_F(SqliteGroupCommitTest, ABannedNameInABatchIsNotWrittenAndTheOthersAre) {
  auto store = OpenStore("sqlite:" + path, "");
  store->Ban("Troll");
  auto out = SubmitInOneBatch(*store, {{"Ana", 5}, {"Troll", 500}, {"Bob", 6}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].changed);
  // A ban isn't an error to the submitter: the result is false, with no message.
  EXPECT_FALSE(out[1].changed);
  EXPECT_EQ(out[1].error, "");
  EXPECT_TRUE(out[2].changed);
  EXPECT_EQ(store->Top(Board::Normal, 10), (std::vector<Entry>{{"Bob", 6}, {"Ana", 5}, {"Lead", 1}}));
}

}  // namespace
}  // namespace vs
