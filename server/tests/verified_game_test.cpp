// The game program's bests verified by the real server and verifier, on SQLite (the case
// is shared with PostgreSQL).
#include <gtest/gtest.h>

#include "server/tests/recorded_runs.h"
#include "server/tests/verified_game_cases.h"

namespace vs::test {
namespace {

TEST(VerifiedGame, AClassicAndADailyBestFlownByTheGameAreVerifiedAndMarked) {
  TempDir dir;
  ServerProcess server(dir.path(), VerifierFlags());
  ASSERT_TRUE(server.running());
  TheGamesBestsAreVerified(dir, server);
}

TEST(VerifiedGame, ACampaignLevelCompletedByTheGameIsVerifiedOnTheCampaignBoard) {
  TempDir dir;
  ServerProcess server(dir.path(), VerifierFlags());
  ASSERT_TRUE(server.running());
  TheGamesCompletedCampaignLevelIsVerified(dir, server, SqliteTicketKey(dir / "data/vaylo-server.db"));
}

}  // namespace
}  // namespace vs::test
