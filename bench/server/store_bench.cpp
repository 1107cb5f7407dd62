// Timing helper of the server's load and scale scripts (built by them, not by CMake):
//   store_bench init DATABASE                 creates the schema through the real store
//   store_bench bare-insert DATABASE SECONDS  the store's upsert alone, prepared once, in a
//                                             loop on one connection: the floor a server's
//                                             submissions are compared with
//   store_bench costs DATABASE REPEATS        per-call cost of an uncached view, a check and
//                                             submissions through the real store, one at a
//                                             time and from 8 threads at once; the board is
//                                             left as it was found
// DATABASE is sqlite:PATH or postgresql://...
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/store/store.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "store_bench: %s\n", what.c_str());
  std::exit(1);
}

bool IsSqlite(const std::string& db) { return db.rfind("sqlite:", 0) == 0; }

// The SQLite engine's upsert, on its own, in the engine's journal settings (the name
// stands for its keys: working them out is the server's cost, not the database's).
double BareInsertSqlite(const std::string& path, double seconds) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die(sqlite3_errmsg(db));
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "INSERT INTO scores(board, name, score, reached, name_key, ban_key) VALUES(?1, ?2, ?3, ?4, ?2, ?2) "
      "ON CONFLICT(board, name_key, dup) DO UPDATE SET score = excluded.score, reached = excluded.reached "
      "WHERE excluded.score > scores.score";
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
    Die(sqlite3_errmsg(db));
  long n = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    const std::string name = "bare" + std::to_string(n);
    sqlite3_bind_text(st, 1, "normal", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, n + 1);
    sqlite3_bind_int64(st, 4, 1'000'000'000 + n);
    if (sqlite3_step(st) != SQLITE_DONE) Die(sqlite3_errmsg(db));
    sqlite3_reset(st);
    ++n;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n / elapsed;
}

// The PostgreSQL engine's upsert, on its own.
double BareInsertPostgres(const std::string& url, double seconds) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) Die(PQerrorMessage(c));
  const char* sql =
      "INSERT INTO board_entries AS board (board, name, score, name_key, ban_key) VALUES ($1, $2, $3, $2, $2) "
      "ON CONFLICT (board, name_key, dup) DO UPDATE SET score = excluded.score, reached = excluded.reached, "
      "updated_at = now() WHERE excluded.score > board.score";
  PGresult* p = PQprepare(c, "up", sql, 3, nullptr);
  if (PQresultStatus(p) != PGRES_COMMAND_OK) Die(PQresultErrorMessage(p));
  PQclear(p);
  long n = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    const std::string name = "bare" + std::to_string(n);
    const std::string score = std::to_string(n + 1);
    const char* params[] = {"normal", name.c_str(), score.c_str()};
    PGresult* r = PQexecPrepared(c, "up", 3, params, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Die(PQresultErrorMessage(r));
    PQclear(r);
    ++n;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  PQfinish(c);
  return n / elapsed;
}

struct Stats {
  double median, p90;
};

template <class F>
Stats Time(int repeats, F&& f) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(repeats));
  for (int i = 0; i < repeats; ++i) {
    const auto t = Clock::now();
    f(i);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 9 / 10]};
}

void Print(const char* what, Stats s) { std::printf("%-14s median_us=%.1f p90_us=%.1f\n", what, s.median, s.p90); }

void Costs(const std::string& database, int repeats) {
  auto store = vs::OpenStore(database, "");
  constexpr int kListLength = 10;
  // Warm the caches the way a running server has them warm.
  for (int i = 0; i < 20; ++i) store->Top(vs::Board::Normal, kListLength);
  std::int64_t sink = 0;
  Print("view", Time(repeats, [&](int) { sink += static_cast<std::int64_t>(store->Top(vs::Board::Normal, kListLength).size()); }));
  // The check is the lowest score of the shown list once the board is full.
  Print("check", Time(repeats, [&](int) {
          const auto top = store->Top(vs::Board::Normal, kListLength);
          sink += top.size() == kListLength ? top.back().score : 0;
        }));
  std::mt19937 rng(7);
  const std::string run = std::to_string(std::random_device{}() % 100000);
  // A new name at a random place of the board.
  Print("submit_new", Time(repeats, [&](int i) {
          store->Submit(vs::Board::Normal, "n" + run + "x" + std::to_string(i), rng() % 1'000'000);
        }));
  // Raising the same names again: the row and its index entry move.
  Print("submit_raise", Time(repeats, [&](int i) {
          store->Submit(vs::Board::Normal, "n" + run + "x" + std::to_string(i), 1'000'000 + i);
        }));
  // New names from 8 threads at once, as a busy server's connections send them (on SQLite
  // they are committed together): the cost of one submission is a round's time over its
  // submissions; the median and p90 are over the rounds.
  constexpr int kThreads = 8, kRounds = 5;
  const int perThread = std::max(1, repeats / kThreads);
  auto batchName = [&](int r, int k, int i) {
    return "b" + run + "r" + std::to_string(r) + "t" + std::to_string(k) + "x" + std::to_string(i);
  };
  std::vector<double> rounds;
  for (int r = 0; r < kRounds; ++r) {
    const auto t = Clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
      threads.emplace_back([&, k] {
        std::mt19937 local(static_cast<unsigned>(r * kThreads + k));
        for (int i = 0; i < perThread; ++i)
          store->Submit(vs::Board::Normal, batchName(r, k, i), local() % 1'000'000);
      });
    for (auto& th : threads) th.join();
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count() / (kThreads * perThread));
  }
  std::sort(rounds.begin(), rounds.end());
  Print("submit_8way", {rounds[rounds.size() / 2], rounds[rounds.size() * 9 / 10]});
  // Take the names back off, so that the next round measures a board of the same size.
  for (int i = 0; i < repeats; ++i) store->Remove(vs::Board::Normal, "n" + run + "x" + std::to_string(i));
  for (int r = 0; r < kRounds; ++r)
    for (int k = 0; k < kThreads; ++k)
      for (int i = 0; i < perThread; ++i)
        store->Remove(vs::Board::Normal, batchName(r, k, i));
  // PostgreSQL keeps the removed rows until a vacuum: a view would step over them.
  if (!IsSqlite(database)) {
    PGconn* c = PQconnectdb(database.c_str());
    if (PQstatus(c) != CONNECTION_OK) Die(PQerrorMessage(c));
    PGresult* r = PQexec(c, "VACUUM ANALYZE board_entries");
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Die(PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(c);
  }
  if (sink == 42) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Die("usage: store_bench init|bare-insert|costs DATABASE [SECONDS|REPEATS]");
  const std::string mode = argv[1], database = argv[2];
  try {
    if (mode == "init") {
      vs::OpenStore(database, "");
    } else if (mode == "bare-insert" && argc == 4) {
      const double seconds = std::atof(argv[3]);
      const double rate = IsSqlite(database) ? BareInsertSqlite(database.substr(7), seconds)
                                             : BareInsertPostgres(database, seconds);
      std::printf("bare_insert_per_s=%.0f\n", rate);
    } else if (mode == "costs" && argc == 4) {
      Costs(database, std::atoi(argv[3]));
    } else {
      Die("unknown mode " + mode);
    }
  } catch (const std::exception& e) {
    Die(e.what());
  }
  return 0;
}
