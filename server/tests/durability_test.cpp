// Nothing answered 200 is lost: the server killed with SIGKILL in the middle of a stream
// of submissions, and stopped with SIGTERM while submissions are under way.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "server/store/store.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

// Submits distinct names from a few threads until told to stop; keeps those answered 200.
class Submitters {
 public:
  explicit Submitters(int port) {
    for (int t = 0; t < 3; ++t)
      threads_.emplace_back([this, port, t] {
        httplib::Client c("127.0.0.1", port);
        c.set_tcp_nodelay(true);
        c.set_keep_alive(true);
        c.set_read_timeout(std::chrono::seconds(5));
        for (int i = 0; !stop_; ++i) {
          std::string name = "w" + std::to_string(t) + "n" + std::to_string(i);
          auto res = c.Post("/vaylo/SetScore.php", FormBody(name, std::to_string(i + 1)),
                            "application/x-www-form-urlencoded");
          if (!res) break;  // the server is gone
          if (res->status == 200) {
            std::lock_guard<std::mutex> lock(mutex_);
            acknowledged_.insert({name, i + 1});
          }
        }
      });
  }
  ~Submitters() { Join(); }
  void Join() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return acknowledged_.size();
  }
  std::set<std::pair<std::string, long long>> acknowledged() {
    std::lock_guard<std::mutex> lock(mutex_);
    return acknowledged_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::set<std::pair<std::string, long long>> acknowledged_;
  std::vector<std::thread> threads_;
};

void ExpectAllStored(const std::string& dataDir, const std::set<std::pair<std::string, long long>>& acked) {
  auto store = OpenStore("", dataDir);
  auto top = store->Top(Board::Normal, 1000000);
  std::set<std::pair<std::string, long long>> stored;
  for (const Entry& e : top) stored.insert({e.name, e.score});
  std::size_t missing = 0;
  for (const auto& a : acked)
    if (!stored.count(a)) ++missing;
  EXPECT_EQ(missing, 0u) << "of " << acked.size() << " acknowledged submissions";
}

void WaitForCount(Submitters& s, std::size_t n) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s.count() < n && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(Durability, KillNineDuringSubmissionsLosesNothingAcknowledged) {
  TempDir dir;
  std::set<std::pair<std::string, long long>> acked;
  {
    ServerProcess server(dir.path());
    ASSERT_TRUE(server.running());
    Submitters submitters(server.port());
    WaitForCount(submitters, 300);
    server.Stop(SIGKILL);
    submitters.Join();
    acked = submitters.acknowledged();
  }
  ASSERT_GE(acked.size(), 300u);
  ExpectAllStored(dir / "data", acked);
  // And the server starts again on the same data.
  ServerProcess again(dir.path());
  ASSERT_TRUE(again.running());
  auto c = again.Client();
  EXPECT_NE(GetText(c, "/vaylo/GetLeaderboard.php").find('|'), std::string::npos);
}

TEST(Durability, SigtermStopsPromptlyAndCleanlyUnderLoad) {
  TempDir dir;
  std::set<std::pair<std::string, long long>> acked;
  {
    ServerProcess server(dir.path());
    ASSERT_TRUE(server.running());
    Submitters submitters(server.port());
    WaitForCount(submitters, 100);
    auto start = std::chrono::steady_clock::now();
    int code = server.Stop(SIGTERM, 8000);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(code, 0) << server.Output();
    EXPECT_LT(took, 7.0);
    submitters.Join();
    acked = submitters.acknowledged();
    EXPECT_NE(server.Output().find("stopped"), std::string::npos);
  }
  ExpectAllStored(dir / "data", acked);
}

}  // namespace
}  // namespace vs::test
