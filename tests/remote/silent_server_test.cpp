// The start-up sign-in against a server that takes the connection and never answers:
// the game's 2-second timer loads the device's progress, and the late failure is handled
// as any failed sign-in is, exactly as with the local game services (the "failure after
// 3 s" case of the sign-in tests) and without losing the device's token.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/game_manager.h"
#include "platform/curl/curl_http.h"
#include "platform/remote/remote_game_services.h"
#include "tests/game/test_game.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

// A listening socket on 127.0.0.1 that is never read: the system completes every
// connection in its backlog, and the request that arrives on it is never answered.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vaylo/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SilentServerTest : public TestGame {
 protected:
  // A returning player: consent given, signed in at the last start, 5 plays, a best.
  void PrepareStore() override {
    fake.prefs.SetBool("policy", true);
    fake.prefs.SetBool("gpg", true);
    fake.prefs.SetInt("plays", 5);
    fake.prefs.SetInt("bscore", 420);
  }
  void SetUp() override {
    ASSERT_NE(server_.port(), 0);
    root_ = fs::temp_directory_path() / ("vaylo-silent-server-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "game" / "services");
    std::ofstream(root_ / "game" / "services" / "device-token") << std::string(64, 'a') << "\n";
    services_ = std::make_unique<eng::RemoteGameServices>(http_, server_.url(), root_ / "game", "game");
    ASSERT_TRUE(services_->hasToken());
    fake.platform.services = services_.get();
    TestGame::SetUp();
  }
  void TearDown() override {
    world.reset();
    services_.reset();
    fs::remove_all(root_);
  }
  // One frame as the app runs it: the answers that came in first.
  void Step() {
    http_.Poll();
    services_->Poll(scene().time().realtime);
    Frame();
  }
  void RunUntilRealtime(double seconds) {
    while (scene().time().realtime < seconds) Step();
  }
  // Runs frames until `done`, for at most 10 s of the wall clock (the request's own limit
  // is on that clock).
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Step();
    }
    return true;
  }

  SilentServer server_;
  fs::path root_;
  // Longer than the sign-in timer, as the game's own limits are, so that the failure
  // comes after the timer.
  eng::CurlHttp http_{eng::HttpLimits{1000, 4000, 64 * 1024, ""}};
  std::unique_ptr<eng::RemoteGameServices> services_;
};

TEST_F(SilentServerTest, TheTimerLoadsLocalProgressAndTheLateFailureIsAnOrdinaryOne) {
  const auto started = std::chrono::steady_clock::now();
  RunUntilRealtime(1);
  EXPECT_EQ(fake.prefs.GetInt("plays"), 5) << "nothing loaded while the sign-in waits";
  EXPECT_FALSE(gm->logged);
  RunUntilRealtime(2.5);
  ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4000))
      << "the frames ran too slowly to tell the timer from the request's limit";
  EXPECT_EQ(fake.prefs.GetInt("plays"), 6) << "the timer loaded the device's progress";
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 420);
  EXPECT_TRUE(fake.prefs.GetBool("gpg")) << "no answer yet: the choice to sign in stands";
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));

  // The request's time limit ends it: a failed sign-in, handled as usual.
  ASSERT_TRUE(RunUntil([&] { return !fake.prefs.HasKey("gpg"); })) << "the sign-in never failed";
  RunUntilRealtime(scene().time().realtime + 1);
  EXPECT_EQ(fake.prefs.GetInt("plays"), 7) << "loaded once more by the failed answer";
  EXPECT_EQ(gm->plays, 7);
  EXPECT_EQ(fake.prefs.GetInt("bscore"), 420) << "the device's progress is untouched";
  EXPECT_FALSE(gm->logged);
  EXPECT_FALSE(services_->signedIn());
  EXPECT_FALSE(GameManagerScr::Showing(gm->afkCanvas));
  EXPECT_FALSE(fake.device.reloadRequested());
  EXPECT_TRUE(services_->hasToken()) << "a server that does not answer is no reason to forget the account";
}

}  // namespace
}  // namespace gametest
