// Frame times of a running game while a leaderboard view waits on a server that never
// answers, against the same run with no request at all: the request must not cost the
// frame anything (the p99 counters of the two are compared).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "world/game_setup.h"
#include "platform/curl/curl_http.h"
#include "run/balloon.h"
#include "ui/strings.h"
#include "tests/game/fakes.h"

namespace {

// Listens on 127.0.0.1 and never accepts: a connection completes and hears nothing.
struct HungServer {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  HungServer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~HungServer() { close(fd); }
};

void RunFrames(benchmark::State& state, bool pending) {
  HungServer hung;
  eng::HttpLimits limits;
  limits.totalTimeoutMs = 3600 * 1000;  // the request stays pending for the whole run
  eng::CurlHttp http(limits);
  gametest::FakePlatform fake;
  fake.platform.http = &http;
  fake.platform.config.domainUrl = "http://127.0.0.1:" + std::to_string(hung.port) + "/vaylo/";
  fake.prefs.SetBool("policy", true);
  auto world = BuildGameWorld(fake.platform, VAYLO_SOURCE_DIR "/assets", 540, 1170);
  GameManagerScr& gm = *world->gm;
  eng::Scene& scene = *world->scene;
  scene.Frame(1.0f / 60);
  gm.isTutorial = false;
  gm.campaignMode = false;
  gm.normalGameMode = true;
  if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
  // Both runs open the board: offline it fails at once ("Network Error."), otherwise it
  // waits ("Please wait") for the whole run.
  if (!pending) fake.platform.http = nullptr;
  scene.handlers().Call("ShowLeaderboard");
  fake.platform.http = &http;
  gm.StartGame();
  for (int i = 0; i < 120; ++i) {
    http.Poll();
    scene.Frame(1.0f / 60);
  }

  std::vector<double> us;
  us.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    http.Poll();
    scene.Frame(1.0f / 60);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["pending"] = static_cast<double>(http.pendingCount());
  if (pending != (gm.leaderboardErrorText->text == Strings::String30))
    state.SkipWithError("the view request did not stay pending (or offline, did not fail)");
}

void BM_FrameOffline(benchmark::State& state) { RunFrames(state, false); }
void BM_FrameWithHungViewRequest(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_FrameOffline)->Unit(benchmark::kMicrosecond)->Iterations(6000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithHungViewRequest)->Unit(benchmark::kMicrosecond)->Iterations(6000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
