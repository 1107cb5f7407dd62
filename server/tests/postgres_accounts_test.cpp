// The game-services accounts on PostgreSQL: the same cases as on SQLite, and hostile
// requests answered the same with the database stopped (they never reach it).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "server/tests/accounts_cases.h"
#include "server/tests/postgres_fixture.h"

namespace vs {
namespace {

using test::ServerProcess;
using test::TempDir;

// Every server that a test starts gets this test's one url_, so whatever two servers both see has
// passed through PostgreSQL.
class PostgresAccountsTest : public testing::PostgresTest {
 protected:
  // The returned function holds `this`, so it may only be called while the fixture lives. Each
  // call makes a new directory for its server: starting two servers gives two directories and one
  // database.
  test::StartServer Start() {
    return [this](std::vector<std::string> extra) {
      dirs_.push_back(std::make_unique<TempDir>());
      extra.insert(extra.end(), {"--database", url_});
      return std::make_unique<ServerProcess>(dirs_.back()->path(), std::move(extra));
    };
  }
  // Kept here and not in the function above, so that a directory outlasts the call that made it
  // and stays until the fixture is destroyed, after the test body has returned.
  std::vector<std::unique_ptr<TempDir>> dirs_;
};

TEST_F(PostgresAccountsTest, LinkedDevicesShareSavedGames) { test::LinkedDevicesShareSavedGames(Start()); }
TEST_F(PostgresAccountsTest, SimultaneousCommitsBothSurvive) { test::SimultaneousCommitsBothSurvive(Start()); }
TEST_F(PostgresAccountsTest, ADeletedAccountsNumbersAreNeverGivenAgain) {
  test::ADeletedAccountsNumbersAreNeverGivenAgain(Start());
}
TEST_F(PostgresAccountsTest, WrongAndRevokedTokensGet401) { test::WrongAndRevokedTokensGet401(Start()); }
TEST_F(PostgresAccountsTest, AnotherAccountsSaveIsNeverReadable) { test::AnotherAccountsSaveIsNeverReadable(Start()); }
TEST_F(PostgresAccountsTest, AnotherAccountsDeviceIsNeverRevoked) { test::AnotherAccountsDeviceIsNeverRevoked(Start()); }
TEST_F(PostgresAccountsTest, GuessingFromManyAddressesStops) { test::GuessingFromManyAddressesStops(Start()); }
TEST_F(PostgresAccountsTest, LinkCodesExpireWorkOnceAndAreRateLimited) {
  test::LinkCodesExpireAndAreRateLimited(Start());
}

// The first column of the statement's first row, read beside the servers.
std::string ReadOne(const std::string& url, const char* sql) {
  // A failed connection, a failed statement and an empty result all return "NO ROW", so a
  // comparison with a real value fails on each of them. An SQL NULL comes back as an empty string
  // instead.
  PGconn* conn = PQconnectdb(url.c_str());
  std::string out = "NO ROW";
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult* r = PQexec(conn, sql);
    // The value is copied into `out` here because PQclear frees the memory that PQgetvalue points
    // to.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  // Needed after a failed connection too, since libpq still hands out an object that must be
  // freed.
  PQfinish(conn);
  return out;
}

TEST_F(PostgresAccountsTest, ADeletionLeavesNothingOfRequestsUnderWay) {
  test::ADeletionLeavesNothingOfRequestsUnderWay(Start(), [&](const char* sql) { return ReadOne(url_, sql); });
}

TEST_F(PostgresAccountsTest, LinkCodesAreKeptAsAKeyedHashThatServersShare) {
  test::LinkCodesAreKeptAsAKeyedHash(Start(), [&] {
    return test::StoredLinkCode{ReadOne(url_, "SELECT code_hash FROM account_link_codes"),
                                ReadOne(url_, "SELECT value FROM account_secrets WHERE name = 'link_code_key'")};
  });
}

TEST_F(PostgresAccountsTest, AKilledServerLosesNothingAcknowledged) {
  test::AKilledServerLosesNothingAcknowledged(Start(), [this] {
    // The server started here gets a directory of its own, so it can find earlier data only
    // through the database.
    dirs_.push_back(std::make_unique<TempDir>());
    std::vector<std::string> args = test::AccountsArgs({"--database", url_});
    return std::make_unique<ServerProcess>(dirs_.back()->path(), args);
  });
}

TEST_F(PostgresAccountsTest, HostileRequestsNeverReachTheDatabase) {
  auto server = Start()(test::AccountsArgs());
  test::Device a(*server);
  // Done while the database still runs, so that the later requests come from a device with a real
  // account.
  ASSERT_TRUE(a.CreateAccount());
  cluster().Stop();
  test::HostileRequestsAreRefused(a);
  EXPECT_EQ(a.Read("cloud").status, 503);  // a good request does need it
  cluster().EnsureRunning();
  test::Device b(*server);
  // The server may need a moment to reconnect: up to 50 tries with 100 ms between them, about 5 s
  // of pauses, end as soon as the answer is no longer 503.
  for (int i = 0; i < 50 && a.Read("cloud").status == 503; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(a.Read("cloud").status, 404);  // nothing of the hostile requests was stored
}

}  // namespace
}  // namespace vs
