// Two installations of the game program on one server's accounts, on SQLite (the cases
// are shared with PostgreSQL).
#include <gtest/gtest.h>

#include "server/tests/accounts_cases.h"
#include "server/tests/game_accounts_cases.h"

namespace vs::test {
namespace {

TEST(GameAccounts, ProgressCrossesALinkBothWaysAndSimultaneousSavesKeepBoth) {
  TempDir dir;
  ServerProcess server(dir.path(), AccountsArgs());
  ASSERT_TRUE(server.running());
  ProgressCrossesALinkBothWays(dir, server);
}

}  // namespace
}  // namespace vs::test
