// PostgreSQL that stops answering (its processes frozen) or a board table locked by
// another connection: submissions and health get 503 within their limits, cached views
// go on, and the server recovers once the database does.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

using test::GetText;
using test::PostScore;
using test::ServerProcess;
using test::TempDir;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Stops the cluster's postmaster and every backend serving vaylo-server, and lets them go
// on when it goes out of scope, whatever the test did meanwhile.
class Freeze {
 public:
  Freeze(const std::string& clusterDir, const std::string& url) {
    std::ifstream pidFile(clusterDir + "/data/postmaster.pid");
    int postmaster = 0;
    pidFile >> postmaster;
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, "SELECT pid FROM pg_stat_activity WHERE application_name = 'vaylo-server'");
    for (int i = 0; i < PQntuples(r); ++i) pids_.push_back(std::atoi(PQgetvalue(r, i, 0)));
    PQclear(r);
    PQfinish(c);
    if (postmaster > 0) pids_.push_back(postmaster);
    for (int pid : pids_) kill(pid, SIGSTOP);
  }
  ~Freeze() {
    for (int pid : pids_) kill(pid, SIGCONT);
  }
  std::size_t frozen() const { return pids_.size(); }

 private:
  std::vector<int> pids_;
};

class PostgresStallsTest : public testing::PostgresTest {
 protected:
  // A server on the test's database, its views cached until a write.
  std::unique_ptr<ServerProcess> Start(const char* timeoutMs) {
    return std::make_unique<ServerProcess>(
        dir_.path(), std::vector<std::string>{"--database", url_, "--database-timeout-ms", timeoutMs,
                                              "--health-timeout-ms", "500", "--view-cache-ms", "0"});
  }
  TempDir dir_;
};

TEST_F(PostgresStallsTest, AFrozenDatabaseGets503WithinTheLimitAndViewsGoOn) {
  auto server = Start("1000");
  ASSERT_TRUE(server->running());
  auto c = server->Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Anabel", 10), 200);
  ASSERT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10");
  {
    Freeze freeze(cluster().dir(), url_);
    ASSERT_GE(freeze.frozen(), 2u) << "the postmaster and the server's backends";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PostScore(c, "SetScore.php", "Bobbyx", 20), 503);
    EXPECT_LT(SecondsSince(start), 2.5) << "the limit is 1 s (and half a second for the answer)";
    start = std::chrono::steady_clock::now();
    auto health = c.Get("/vaylo/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_LT(SecondsSince(start), 1.5) << "the health limit is 0.5 s a step";
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10");
    EXPECT_LT(SecondsSince(start), 0.5) << "a cached view needs no database";
  }
  // Thawed: the server recovers by itself.
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((status = PostScore(c, "SetScore.php", "Bobbyx", 20)) != 200 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(GetText(c, "/vaylo/health"), "ok\n");
}

TEST_F(PostgresStallsTest, ALockedBoardTableGets503FromTheDatabasesOwnLimit) {
  auto server = Start("500");
  ASSERT_TRUE(server->running());
  auto c = server->Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Anabel", 10), 200);
  ASSERT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10");
  PGconn* other = PQconnectdb(url_.c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN"));
  PGresult* locked = PQexec(other, "LOCK TABLE board_entries IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
  PQclear(locked);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PostScore(c, "SetScore.php", "Bobbyx", 20), 503);
  // lock_timeout ends it at 0.5 s; without it only our own wait would, half a second later.
  EXPECT_LT(SecondsSince(start), 0.95);
  auto health = c.Get("/vaylo/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503) << "a submission cannot be taken";
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10");

  PQclear(PQexec(other, "COMMIT"));
  PQfinish(other);
  EXPECT_EQ(PostScore(c, "SetScore.php", "Bobbyx", 20), 200);
  EXPECT_EQ(GetText(c, "/vaylo/health"), "ok\n");
}

}  // namespace
}  // namespace vs
