// Two installations of the game program on one server's accounts, on PostgreSQL (the
// cases are shared with SQLite).
#include <gtest/gtest.h>

#include "server/tests/accounts_cases.h"
#include "server/tests/game_accounts_cases.h"
#include "server/tests/postgres_fixture.h"

namespace vs {
namespace {

class PostgresGameAccountsTest : public testing::PostgresTest {};

TEST_F(PostgresGameAccountsTest, ProgressCrossesALinkBothWaysAndSimultaneousSavesKeepBoth) {
  test::TempDir dir;
  test::ServerProcess server(dir.path(), test::AccountsArgs({"--database", url_}));
  ASSERT_TRUE(server.running());
  test::ProgressCrossesALinkBothWays(dir, server);
}

}  // namespace
}  // namespace vs
