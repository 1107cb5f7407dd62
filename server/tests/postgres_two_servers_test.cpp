// Two vaylo-server processes on one PostgreSQL database, as behind a load balancer:
// submitters racing through both end with the right bests, and both processes show the
// same list, through change notices and at the latest once the view cache expires.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"

namespace vs {
namespace {

using namespace std::chrono_literals;
using test::GetText;
using test::PostScore;
using test::ServerProcess;
using test::TempDir;

// The list text parsed back into name → score.
std::map<std::string, long long> Parse(const std::string& text) {
  std::map<std::string, long long> out;
  std::size_t pos = 0;
  for (;;) {
    const auto bar = text.find('|', pos);
    if (bar == std::string::npos) break;
    const auto bar2 = text.find('|', bar + 1);
    const std::string score = text.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
    out[text.substr(pos, bar - pos)] = std::atoll(score.c_str());
    if (bar2 == std::string::npos) break;
    pos = bar2 + 1;
  }
  return out;
}

// Polls `path` on `server` until its text is `expected`, up to `limit`; returns the last text.
std::string WaitForText(const ServerProcess& server, const std::string& path, const std::string& expected,
                        std::chrono::milliseconds limit) {
  auto client = server.Client();
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string text;
  do {
    text = GetText(client, path);
    if (text == expected) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return text;
}

class TwoServersTest : public testing::PostgresTest {
 protected:
  void StartServers(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--database", url_};
    args.insert(args.end(), extra.begin(), extra.end());
    first_ = std::make_unique<ServerProcess>(dirA_.path(), args);
    second_ = std::make_unique<ServerProcess>(dirB_.path(), args);
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    PostgresTest::TearDown();
  }
  TempDir dirA_, dirB_;
  std::unique_ptr<ServerProcess> first_, second_;
};

// With the cache kept until a change, only a notice from the other process can refresh it.
TEST_F(TwoServersTest, AWriteThroughOneRefreshesTheOthersCachedList) {
  if (IsSkipped() || HasFailure()) return;
  StartServers({"--view-cache-ms", "0"});
  ASSERT_TRUE(first_->running() && second_->running());
  auto a = first_->Client();
  auto b = second_->Client();
  ASSERT_EQ(PostScore(a, "SetScore2.php", "early", 10), 200);
  ASSERT_EQ(WaitForText(*second_, "/vaylo/GetLeaderboard2.php", "early|10", 5s), "early|10");
  ASSERT_EQ(GetText(b, "/vaylo/GetLeaderboard2.php"), "early|10");  // now cached in the second

  ASSERT_EQ(PostScore(a, "SetScore2.php", "later", 20), 200);
  EXPECT_EQ(WaitForText(*second_, "/vaylo/GetLeaderboard2.php", "later|20|early|10", 5s),
            "later|20|early|10");
}

TEST_F(TwoServersTest, ConcurrentSubmittersThroughBothEndWithTheRightBests) {
  if (IsSkipped() || HasFailure()) return;
  constexpr int kExpiryMs = 5000;  // the server's default list cache expiry
  StartServers({"--view-cache-ms", std::to_string(kExpiryMs)});
  ASSERT_TRUE(first_->running() && second_->running());

  // Eight names, fewer than the list length, so every best is on the list. Each score is
  // sent once, in a shuffled order, so the expected list has no ties.
  constexpr int kThreads = 8, kPerThread = 40, kNames = 8;
  std::vector<long long> scores(kThreads * kPerThread);
  for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = static_cast<long long>(i + 1) * 3;
  std::shuffle(scores.begin(), scores.end(), std::mt19937(11));

  std::vector<std::map<std::string, long long>> accepted(kThreads);
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto client = (t % 2 ? second_ : first_)->Client();
      for (int i = 0; i < kPerThread; ++i) {
        const long long score = scores[static_cast<std::size_t>(t * kPerThread + i)];
        const std::string name = "racer" + std::to_string(score % kNames);
        if (PostScore(client, "SetScore.php", name, score) == 200) {
          auto& best = accepted[t][name];
          best = std::max(best, score);
        } else {
          ++refused;
        }
      }
    });
  }
  // Both views are read while the writes go on, so both caches hold something older.
  auto readerA = first_->Client();
  auto readerB = second_->Client();
  for (int i = 0; i < 10; ++i) {
    GetText(readerA, "/vaylo/GetLeaderboard.php");
    GetText(readerB, "/vaylo/GetLeaderboard.php");
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(refused, 0);

  std::map<std::string, long long> expected;
  for (const auto& m : accepted)
    for (const auto& [name, score] : m) expected[name] = std::max(expected[name], score);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kNames));
  std::vector<std::pair<std::string, long long>> order(expected.begin(), expected.end());
  std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  std::string text;
  for (const auto& [name, score] : order)
    text += (text.empty() ? "" : "|") + name + "|" + std::to_string(score);

  // Both agree with the database within the expiry (normally at once, through notices).
  const auto limit = std::chrono::milliseconds(kExpiryMs + 1000);
  const std::string fromA = WaitForText(*first_, "/vaylo/GetLeaderboard.php", text, limit);
  const std::string fromB = WaitForText(*second_, "/vaylo/GetLeaderboard.php", text, limit);
  EXPECT_EQ(Parse(fromA), expected);
  EXPECT_EQ(fromA, text);
  EXPECT_EQ(fromB, text);
}

}  // namespace
}  // namespace vs
