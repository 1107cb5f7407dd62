// A daily best whose player closes the game on the death screen: its replay is the only
// way the best reaches the day's board, so it waits in the outbox and goes at the next
// start, against a peer server on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/session.h"
#include "common/daily_course.h"
#include "core/game_manager.h"
#include "leaderboard/replay_outbox.h"
#include "platform/engine/scene.h"
#include "tests/leaderboard/peer_server.h"
#include "tests/test_paths.h"

namespace {

namespace fs = std::filesystem;

class QuitAfterBest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vaylo-quit-best-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string day = daily::Today();  // a daily run takes only a ticket of its day
    peer.SetText("RunTicket.php", "1.1767052800000." + day + ".0123456789abcdef0123456789abcdef." + std::string(64, 'a'));
    peer.SetText("GetDailyLowScore.php", "0");
    peer.SetText("SubmitReplay.php", "queued 1", 202);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::unique_ptr<app::Session> Start() {
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.assetsDir = gametest::SourceDir() + "/assets";
    o.serverUrl = peer.base();
    o.seed = 3;
    o.systemLanguage = "en";
    auto s = std::make_unique<app::Session>(o);
    EXPECT_EQ(s->Init(true), "");
    s->prefs().SetBool("policy", true);
    s->prefs().SetInt("tutorial", 1);
    s->prefs().SetInt("plays", 3);
    s->prefs().SetString("nick", "Pilot");
    EXPECT_EQ(s->EnsureWorld(), "");
    return s;
  }
  // Frames with the network's answers between them, until `done` (at most 10 s).
  static bool StepUntil(app::Session& s, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      s.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  fs::path dir;
  peertest::PeerServer peer;
};

TEST_F(QuitAfterBest, ADailyBestLeftOnTheDeathScreenGoesAtTheNextStart) {
  {
    auto s = Start();
    GameManagerScr* gm = s->world().gm;
    ASSERT_TRUE(StepUntil(*s, [&] { return !gm->runTicket.empty(); }));
    s->world().scene->handlers().Call("PlayDailyGame");
    s->world().scene->input().setAccelerometer({0, 0, 0});
    ASSERT_TRUE(StepUntil(*s, [&] { return bool(gm->lost); }));
    // The day's check and the panels that follow it; the player then closes the game.
    for (int i = 0; i < 60; ++i) s->Frame(1.0f / 60);
    ASSERT_GT(s->prefs().GetInt("dbest"), 0);
  }
  EXPECT_EQ(leaderboard::ReplayOutbox(dir).Waiting().size(), 1u);
  EXPECT_EQ(peer.requests("SubmitReplay.php"), 0);

  auto s = Start();
  EXPECT_TRUE(StepUntil(*s, [&] { return peer.requests("SubmitReplay.php") == 1 && !s->world().gm->replaysSending; }));
  EXPECT_TRUE(leaderboard::ReplayOutbox(dir).Waiting().empty());
}

}  // namespace
