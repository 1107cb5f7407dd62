// The game program's bests verified by the real server and verifier, on PostgreSQL (the
// case is shared with SQLite).
#include <gtest/gtest.h>

#include "server/tests/postgres_fixture.h"
#include "server/tests/recorded_runs.h"
#include "server/tests/verified_game_cases.h"

namespace vs {
namespace {

class PostgresVerifiedGameTest : public testing::PostgresTest {};

TEST_F(PostgresVerifiedGameTest, AClassicAndADailyBestFlownByTheGameAreVerifiedAndMarked) {
  test::TempDir dir;
  std::vector<std::string> args = test::VerifierFlags();
  args.insert(args.end(), {"--database", url_});
  test::ServerProcess server(dir.path(), args);
  ASSERT_TRUE(server.running());
  test::TheGamesBestsAreVerified(dir, server);
}

TEST_F(PostgresVerifiedGameTest, ACampaignLevelCompletedByTheGameIsVerifiedOnTheCampaignBoard) {
  test::TempDir dir;
  std::vector<std::string> args = test::VerifierFlags();
  args.insert(args.end(), {"--database", url_});
  test::ServerProcess server(dir.path(), args);
  ASSERT_TRUE(server.running());
  test::TheGamesCompletedCampaignLevelIsVerified(dir, server, testing::PostgresTicketKey(url_));
}

}  // namespace
}  // namespace vs
