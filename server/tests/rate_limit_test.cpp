// Token buckets per client, and 429 with Retry-After from the real server.
#include <gtest/gtest.h>

#include "server/rate_limit.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

using namespace std::chrono_literals;

// Times are passed in by hand, so nothing sleeps. The lines share one limiter, and each
// expectation rests on the tokens the calls before it left, so their order matters.
TEST(RateLimiter, BurstThenOneTokenPerIntervalPerClient) {
  RateLimiter limiter(60, 3);  // one a second, three at once
  auto t = RateLimiter::Clock::time_point{} + 1000s;
  EXPECT_EQ(limiter.Take("a", t), 0);
  EXPECT_EQ(limiter.Take("a", t), 0);
  EXPECT_EQ(limiter.Take("a", t), 0);
  EXPECT_EQ(limiter.Take("a", t), 1) << "the fourth waits a second";
  EXPECT_EQ(limiter.Take("b", t), 0) << "another client has its own bucket";
  // The bucket was empty at t, so half a second has earned half a token; the missing half second
  // rounds up to 1.
  EXPECT_EQ(limiter.Take("a", t + 500ms), 1);
  // The half token survived the refusal at 500 ms and is whole by now. Had refused calls cost
  // anything, this one would fail.
  EXPECT_EQ(limiter.Take("a", t + 1000ms), 0);
  EXPECT_EQ(limiter.Take("a", t + 1000ms), 1);
  // A long pause refills to the burst, never beyond it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a", t + 1h), 0);
  // At one token a second an hour would earn 3600, yet the fourth call is refused.
  EXPECT_EQ(limiter.Take("a", t + 1h), 1);
}

TEST(RateLimiter, RetryAfterCountsWholeSecondsForSlowRates) {
  RateLimiter limiter(10, 1);  // one every 6 s
  auto t = RateLimiter::Clock::time_point{} + 1000s;
  EXPECT_EQ(limiter.Take("a", t), 0);
  EXPECT_EQ(limiter.Take("a", t), 6);
  // 4.5 s of the 6 s have passed, which is 0.75 of a token.
  EXPECT_EQ(limiter.Take("a", t + 4500ms), 2) << "1.5 s rounds up";
}

TEST(RateLimiter, WaitTellsWithoutTaking) {
  RateLimiter limiter(10, 1);  // one every 6 s
  auto t = RateLimiter::Clock::time_point{} + 1000s;
  EXPECT_EQ(limiter.Wait("a", t), 0) << "a client never seen may go on";
  EXPECT_EQ(limiter.Wait("a", t), 0) << "asking took nothing";
  EXPECT_EQ(limiter.Take("a", t), 0);
  // 4.5 s are still to go, rounded up.
  EXPECT_EQ(limiter.Wait("a", t + 1500ms), 5);
  // Wait and Take must agree at the same instant: a 0 here means the Take that follows succeeds.
  EXPECT_EQ(limiter.Wait("a", t + 6s), 0);
  EXPECT_EQ(limiter.Take("a", t + 6s), 0);
}

TEST(RateLimiter, ZeroRateIsNoLimit) {
  RateLimiter limiter(0, 1);
  // With a burst of 1, the second call would already be refused if a limit applied.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(limiter.Take("a"), 0);
}

TEST(RateLimiter, ManyClientsDoNotGrowWithoutBound) {
  // Ten tokens a second: a bucket that gave one is full again after 100 ms, so only about 100 are
  // part-empty at a time. The bound below is far looser, so forgetting need not be immediate.
  RateLimiter limiter(600, 5);
  auto t = RateLimiter::Clock::time_point{} + 1000s;
  // One request each from 200,000 addresses, a millisecond apart: buckets that have filled
  // up again are forgotten.
  for (int i = 0; i < 200000; ++i) limiter.Take("client-" + std::to_string(i), t + std::chrono::milliseconds(i));
  EXPECT_LT(limiter.tracked(), 20000u);
}

class RateLimitedServer : public testing::Test {
 protected:
  // Fresh for each test, so the boards start empty; it outlives the server, which is a local of
  // the test body.
  test::TempDir dir;
};

TEST_F(RateLimitedServer, SubmissionsOverTheBurstGet429WithRetryAfter) {
  test::ServerProcess server(dir.path(), {"--submit-rate", "2", "--submit-burst", "2"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  EXPECT_EQ(test::PostScore(c, "SetScore.php", "Ana", 1), 200);
  EXPECT_EQ(test::PostScore(c, "SetScore.php", "Ana", 2), 200);
  auto res = c.Post("/vaylo/SetScore.php", test::FormBody("Ana", "3"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  int retry = std::atoi(res->get_header_value("Retry-After").c_str());
  // Two a minute is one token per 30 s. Time spent since the first post shortens the wait, and 29
  // leaves room for that.
  EXPECT_GE(retry, 29);
  EXPECT_LE(retry, 30);
  EXPECT_EQ(test::GetText(c, "/vaylo/GetLeaderboard.php"), "Ana|2") << "the refused one wrote nothing; reads have their own limit";
  // Invalid submissions count too: a flood of garbage is held back like any other.
  res = c.Post("/vaylo/SetScore2.php", "garbage", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  // SetScore2.php draws on the bucket that SetScore.php emptied, and the limit answers before the
  // bad form does.
  EXPECT_EQ(res->status, 429);
}

TEST_F(RateLimitedServer, ReadsHaveTheirOwnLooserBucket) {
  test::ServerProcess server(dir.path(), {"--read-rate", "60", "--read-burst", "3"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  // Three different paths use up the burst and a fourth is refused, so the bucket belongs to the
  // client, not to the path.
  EXPECT_EQ(test::GetText(c, "/vaylo/GetLeaderboard.php"), "");
  EXPECT_EQ(test::GetText(c, "/vaylo/GetLowScore2.php"), "0");
  EXPECT_EQ(test::GetText(c, "/vaylo/GetLeaderboard0.php"), "");
  auto res = c.Get("/vaylo/GetLowScore.php");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  EXPECT_EQ(test::GetText(c, "/vaylo/health"), "ok\n") << "health is never limited";
  EXPECT_EQ(test::PostScore(c, "SetScore.php", "Ana", 1), 200) << "submissions have their own bucket";
}

TEST_F(RateLimitedServer, ForwardedForCountsOnlyBehindATrustedProxy) {
  // Two clients behind the trusted local proxy each get their own bucket.
  test::ServerProcess trusting(dir.path(), {"--read-rate", "60", "--read-burst", "1", "--trusted-proxy", "127.0.0.0/8"});
  ASSERT_TRUE(trusting.running());
  auto c = trusting.Client();
  // No response gives 0, which matches neither expected status.
  auto get = [&](const char* forwarded) {
    auto res = c.Get("/vaylo/GetLowScore.php", httplib::Headers{{"X-Forwarded-For", forwarded}});
    return res ? res->status : 0;
  };
  EXPECT_EQ(get("198.51.100.7"), 200);
  EXPECT_EQ(get("198.51.100.8"), 200);
  EXPECT_EQ(get("198.51.100.7"), 429);
  EXPECT_EQ(get("203.0.113.9, 198.51.100.8"), 429) << "the right-most untrusted hop is the client";
  trusting.Stop();

  test::TempDir other;
  test::ServerProcess plain(other.path(), {"--read-rate", "60", "--read-burst", "1"});
  ASSERT_TRUE(plain.running());
  auto p = plain.Client();
  auto res = p.Get("/vaylo/GetLowScore.php", httplib::Headers{{"X-Forwarded-For", "198.51.100.7"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  res = p.Get("/vaylo/GetLowScore.php", httplib::Headers{{"X-Forwarded-For", "198.51.100.8"}});
  ASSERT_TRUE(res);
  // Both requests come from the same loopback address, so they share one bucket.
  EXPECT_EQ(res->status, 429) << "without a trusted proxy the header is ignored";
}

}  // namespace
}  // namespace vs
