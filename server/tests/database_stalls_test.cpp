// SQLite held by another process or not writable: submissions get 503 within the time
// limit, health says the database cannot take a submission, views go on, and the log
// says so once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "server/tests/raw_socket.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

namespace fs = std::filesystem;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(DatabaseStalls, ALockedDatabaseGets503WithinTheLimitAndHealthSaysSo) {
  TempDir dir;
  ServerProcess server(dir.path(), {"--database-timeout-ms", "300", "--health-timeout-ms", "300"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Anabel", 10), 200);
  ASSERT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(((dir / "data") + "/vaylo-server.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PostScore(c, "SetScore.php", "Bobbyx", 20), 503);
  EXPECT_LT(SecondsSince(start), 1.5);
  start = std::chrono::steady_clock::now();
  auto health = c.Get("/vaylo/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503) << health->body;
  EXPECT_LT(SecondsSince(start), 1.5);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10") << "views go on";

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(GetText(c, "/vaylo/health"), "ok\n");
  EXPECT_EQ(PostScore(c, "SetScore.php", "Bobbyx", 20), 200);
  std::string log = server.Output();
  EXPECT_EQ(Count(log, "does not take writes"), 1) << log;
  EXPECT_EQ(Count(log, "takes writes again"), 1) << log;
}

// The file belongs to someone else and is read-only: SQLite opens it for reading only,
// so reads work and every write fails.
TEST(DatabaseStalls, HealthIs503WhenTheDatabaseCannotBeWritten) {
  TempDir dir;
  {
    ServerProcess first(dir.path());
    ASSERT_TRUE(first.running());
    auto c = first.Client();
    ASSERT_EQ(PostScore(c, "SetScore.php", "Anabel", 10), 200);
    ASSERT_EQ(first.Stop(), 0);
  }
  const std::string db = (dir / "data") + "/vaylo-server.db";
  std::vector<std::string> launcher;
  std::string binary;
  std::vector<std::string> args;
  if (geteuid() == 0) {
    // Root writes any file: run the server as nobody, from a copy it can reach.
    binary = dir / "vaylo-server";
    fs::copy_file(ServerBinary(), binary);
    fs::copy_file(SourceDir() + "/assets/banned_words.txt", dir / "words.txt");
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string& p : {dir.path(), dir / "data", dir / "words.txt", binary})
      ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0) << p;
    launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    args = {"--banned-words", dir / "words.txt"};
  }
  fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ServerProcess server(dir.path(), args, launcher, binary);
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Anabel|10") << "reads still work";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PostScore(c, "SetScore.php", "Bobbyx", 20 + i), 503);
  auto health = c.Get("/vaylo/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(health->body, "the database cannot take a submission\n");
  std::string log = server.Output();
  EXPECT_EQ(Count(log, "does not take writes"), 1) << "once, not once a request:\n" << log;
  EXPECT_NE(log.find("readonly"), std::string::npos) << log;
}

}  // namespace
}  // namespace vs::test
