// The game-services accounts on SQLite, against the real server (the cases are shared
// with PostgreSQL), and the operator's devices and revoke commands.
#include <gtest/gtest.h>

#include "server/tests/accounts_cases.h"

namespace vs {
namespace {

using test::ServerProcess;
using test::TempDir;

class AccountsTest : public ::testing::Test {
 protected:
  test::StartServer Start() {
    return [this](std::vector<std::string> extra) {
      dirs_.push_back(std::make_unique<TempDir>());
      return std::make_unique<ServerProcess>(dirs_.back()->path(), std::move(extra));
    };
  }
  std::vector<std::unique_ptr<TempDir>> dirs_;
};

TEST_F(AccountsTest, LinkedDevicesShareSavedGames) { test::LinkedDevicesShareSavedGames(Start()); }
TEST_F(AccountsTest, SimultaneousCommitsBothSurvive) { test::SimultaneousCommitsBothSurvive(Start()); }
TEST_F(AccountsTest, WrongAndRevokedTokensGet401) { test::WrongAndRevokedTokensGet401(Start()); }
TEST_F(AccountsTest, AnotherAccountsSaveIsNeverReadable) { test::AnotherAccountsSaveIsNeverReadable(Start()); }
TEST_F(AccountsTest, LinkCodesExpireWorkOnceAndAreRateLimited) { test::LinkCodesExpireAndAreRateLimited(Start()); }
TEST_F(AccountsTest, HugeAndHostileSavesStoreNothing) { test::HugeAndHostileSavesStoreNothing(Start()); }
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
  test::CommandResult list = test::RunServerCommand({"--data-dir", data, "admin", "devices", "1"});
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("1\ttest\t"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("2\tother\t"), std::string::npos) << list.output;
  test::CommandResult revoke = test::RunServerCommand({"--data-dir", data, "admin", "revoke", "1", "2"});
  EXPECT_EQ(revoke.exitCode, 0) << revoke.output;
  EXPECT_EQ(b.Read("cloud").status, 401);
  EXPECT_EQ(a.Read("cloud").status, 404);
  // A device or account that is not there is an error, not a silent success.
  EXPECT_EQ(test::RunServerCommand({"--data-dir", data, "admin", "revoke", "1", "2"}).exitCode, 1);
  EXPECT_EQ(test::RunServerCommand({"--data-dir", data, "admin", "devices", "7"}).exitCode, 1);
  // The access log names paths only: no token and no code ever reaches it.
  const std::string log = server->Output();
  EXPECT_EQ(log.find(a.token), std::string::npos);
  EXPECT_NE(log.find("POST /vaylo/account/link 200"), std::string::npos) << log;
}

}  // namespace
}  // namespace vs
