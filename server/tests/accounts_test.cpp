// The game-services accounts on SQLite, against the real server (the cases are shared
// with PostgreSQL), and the operator's devices and revoke commands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "server/tests/accounts_cases.h"

namespace vs {
namespace {

using test::ServerProcess;
using test::TempDir;

// Fixture for the SQLite runs of the shared cases. GoogleTest builds a new fixture for each test,
// so directories made through Start() are not carried from one test to the next.
class AccountsTest : public ::testing::Test {
 protected:
  // Returns a callable that makes a new directory on every call, so two servers started through it
  // share data only if the extra arguments point them at the same place. It captures this, so it
  // must not outlive the fixture.
  test::StartServer Start() {
    return [this](std::vector<std::string> extra) {
      dirs_.push_back(std::make_unique<TempDir>());
      return std::make_unique<ServerProcess>(dirs_.back()->path(), std::move(extra));
    };
  }
  // Owned here because the callable hands back only the server; a directory has to stay after the
  // call that made it returns.
  std::vector<std::unique_ptr<TempDir>> dirs_;
};

TEST_F(AccountsTest, LinkedDevicesShareSavedGames) { test::LinkedDevicesShareSavedGames(Start()); }
TEST_F(AccountsTest, SimultaneousCommitsBothSurvive) { test::SimultaneousCommitsBothSurvive(Start()); }
TEST_F(AccountsTest, ADeletedAccountsNumbersAreNeverGivenAgain) {
  test::ADeletedAccountsNumbersAreNeverGivenAgain(Start());
}
TEST_F(AccountsTest, WrongAndRevokedTokensGet401) { test::WrongAndRevokedTokensGet401(Start()); }
TEST_F(AccountsTest, AnotherAccountsSaveIsNeverReadable) { test::AnotherAccountsSaveIsNeverReadable(Start()); }
TEST_F(AccountsTest, AnotherAccountsDeviceIsNeverRevoked) { test::AnotherAccountsDeviceIsNeverRevoked(Start()); }
TEST_F(AccountsTest, GuessingFromManyAddressesStops) { test::GuessingFromManyAddressesStops(Start()); }
TEST_F(AccountsTest, LinkCodesExpireWorkOnceAndAreRateLimited) { test::LinkCodesExpireAndAreRateLimited(Start()); }
TEST_F(AccountsTest, HugeAndHostileSavesStoreNothing) { test::HugeAndHostileSavesStoreNothing(Start()); }
// The first column of the statement's first row, read beside the servers.
std::string ReadOne(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  // Stays as the result if the open, the prepare or the step fails, so a comparison in a test
  // fails with readable text.
  std::string out = "NO ROW";
  // Read-only mode neither creates a missing file nor changes the one the server is using.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // Finalizing must come before the close, which refuses while a statement is outstanding. After
    // a failed prepare st is null, and finalizing null does nothing.
    sqlite3_finalize(st);
  }
  // Runs after a failed open too, since SQLite usually hands back a handle even then.
  sqlite3_close(db);
  return out;
}

TEST_F(AccountsTest, ADeletionLeavesNothingOfRequestsUnderWay) {
  TempDir dir;
  const std::string db = dir.path() + "/data/vaylo-server.db";
  // Unlike Start(), every server started here gets the same directory, so a later one finds the
  // data of an earlier one, and ReadOne looks into that same database.
  test::ADeletionLeavesNothingOfRequestsUnderWay(
      [&](std::vector<std::string> extra) { return std::make_unique<ServerProcess>(dir.path(), std::move(extra)); },
      [&](const char* sql) { return ReadOne(db, sql); });
}

TEST_F(AccountsTest, LinkCodesAreKeptAsAKeyedHash) {
  TempDir shared;
  const std::string db = shared.path() + "/accounts.db";
  test::LinkCodesAreKeptAsAKeyedHash(
      [&](std::vector<std::string> extra) {
        // Each server still gets its own data directory from Start(), but all of them open this
        // one database file.
        extra.insert(extra.end(), {"--database", "sqlite:" + db});
        return Start()(std::move(extra));
      },
      [&] {
        return test::StoredLinkCode{ReadOne(db, "SELECT code_hash FROM account_link_codes"),
                                    ReadOne(db, "SELECT value FROM account_secrets WHERE name = 'link_code_key'")};
      });
}

// A database from before the keyed link codes: its accounts go on working, and the link
// codes it held (plain hashes) are dropped, not matched.
TEST_F(AccountsTest, AnOlderDatabaseKeepsItsAccountsAndDropsItsPlainCodes) {
  TempDir dir;
  const std::string db = dir.path() + "/data/vaylo-server.db";
  std::string token;
  {
    // The inner block ends this server's lifetime before the file is edited by hand; only the
    // token is carried out of it.
    auto server = std::make_unique<ServerProcess>(dir.path(), test::AccountsArgs());
    test::Device a(*server);
    ASSERT_TRUE(a.CreateAccount());
    ASSERT_EQ(a.Commit("cloud", 0, "progress"), 200);
    token = a.token;
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  // Takes the file back to version 1: no key table, and one link code stored as its plain hash.
  const std::string older = "DROP TABLE account_secrets; UPDATE accounts_schema SET version = 1; "
                            "INSERT INTO account_link_codes VALUES ('" + accounts::HashHex("ABCDEFGH") +
                            "', 1, 99999999999);";
  // EXPECT rather than ASSERT, so a failure still reaches the close below.
  EXPECT_EQ(sqlite3_exec(raw, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);

  auto server = std::make_unique<ServerProcess>(dir.path(), test::AccountsArgs());
  test::Device a(*server), b(*server);
  a.token = token;
  EXPECT_EQ(a.Read("cloud").bytes, "progress");
  // The code whose plain hash was inserted above is refused, while a newly issued one works on the
  // next line.
  EXPECT_EQ(b.Link("ABCDEFGH"), 403);
  EXPECT_EQ(b.Link(a.LinkCode()), 200);
  EXPECT_EQ(ReadOne(db, "SELECT version FROM accounts_schema"), "3");
  // Zero covers both codes: the inserted row is gone, and the code just redeemed left no row
  // either.
  EXPECT_EQ(ReadOne(db, "SELECT count(*) FROM account_link_codes"), "0");
}

TEST_F(AccountsTest, OnlyASavedGamesCommitTakesALargeBody) { test::OnlyASavedGamesCommitTakesALargeBody(Start()); }

TEST_F(AccountsTest, AKilledServerLosesNothingAcknowledged) {
  TempDir dir;
  test::AKilledServerLosesNothingAcknowledged(
      [&](std::vector<std::string> extra) { return std::make_unique<ServerProcess>(dir.path(), std::move(extra)); },
      [&] { return std::make_unique<ServerProcess>(dir.path(), test::AccountsArgs()); });
}

TEST_F(AccountsTest, AdminListsAndRevokesDevices) {
  TempDir dir;
  auto server = std::make_unique<ServerProcess>(dir.path(), test::AccountsArgs());
  test::Device a(*server), b(*server);
  ASSERT_TRUE(a.CreateAccount());
  ASSERT_EQ(b.Link(a.LinkCode()), 200);
  const std::string data = dir / "data";
  // The directory is new, so the account created above is number 1; a is its device 1 and b,
  // linked second, its device 2.
  test::CommandResult list = test::RunServerCommand({"--data-dir", data, "admin", "devices", "1"});
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("1\ttest\t"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("2\tother\t"), std::string::npos) << list.output;
  // The server keeps running during the command, so the 401 below shows that a revocation takes
  // effect without a restart.
  test::CommandResult revoke = test::RunServerCommand({"--data-dir", data, "admin", "revoke", "1", "2"});
  EXPECT_EQ(revoke.exitCode, 0) << revoke.output;
  EXPECT_EQ(b.Read("cloud").status, 401);
  // 404 and not 401: a's token is still accepted, but no save named "cloud" was ever committed
  // here.
  EXPECT_EQ(a.Read("cloud").status, 404);
  // A device or account that is not there is an error, not a silent success.
  EXPECT_EQ(test::RunServerCommand({"--data-dir", data, "admin", "revoke", "1", "2"}).exitCode, 1);
  EXPECT_EQ(test::RunServerCommand({"--data-dir", data, "admin", "devices", "7"}).exitCode, 1);
  // The access log names paths only: no token and no code ever reaches it.
  const std::string log = server->Output();
  EXPECT_EQ(log.find(a.token), std::string::npos);
  // Also proves that the log was captured; with an empty log the token check above would pass
  // without showing anything.
  EXPECT_NE(log.find("POST /vaylo/account/link 200"), std::string::npos) << log;
}

}  // namespace
}  // namespace vs
