// Frame times of a running game while a leaderboard view waits on a server that trickles
// its answer in (the client's worker busy reading all along), interleaved with the frames
// of the same game offline, whose board failed at once: the request must not cost the
// frame anything (the p50 and p99 of the two are compared).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "world/game_setup.h"
#include "platform/curl/curl_http.h"
#include "run/balloon.h"
#include "ui/strings.h"
#include "tests/game/fakes.h"

namespace {

// Listens on 127.0.0.1, accepts one request and answers it with a body that trickles in,
// a few bytes every half millisecond, so the client's worker wakes and reads all the time
// (as it would on a slow network) and the request stays pending for seconds.
struct TricklingServer {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  TricklingServer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] { Serve(); });
  }
  ~TricklingServer() {
    stop = true;
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
  void Serve() {
    const int c = accept(fd, nullptr, nullptr);
    if (c < 0) return;
    char request[4096];
    [[maybe_unused]] ssize_t got = recv(c, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n";
    [[maybe_unused]] ssize_t sent = send(c, head.data(), head.size(), MSG_NOSIGNAL);
    for (int i = 0; i < 60000 / 8 - 1 && !stop; ++i) {
      if (send(c, "        ", 8, MSG_NOSIGNAL) != 8) break;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    close(c);
  }
};

// A running game with the leaderboard open: online, its view request pending on the
// trickling server, or offline (the board failed at once, "Network Error.").
struct BoardGame {
  gametest::FakePlatform fake;
  std::unique_ptr<GameWorld> world;
  BoardGame(eng::Http* http, const std::string& url) {
    fake.platform.http = http;
    fake.platform.config.domainUrl = url;
    fake.prefs.SetBool("policy", true);
    world = BuildGameWorld(fake.platform, VAYLO_SOURCE_DIR "/assets", 540, 1170);
    GameManagerScr& gm = *world->gm;
    world->scene->Frame(1.0f / 60);
    gm.isTutorial = false;
    gm.campaignMode = false;
    gm.normalGameMode = true;
    if (auto* b = gm.balloonTransform->getComponent<BalloonScr>()) b->canDie = false;
    world->scene->handlers().Call("ShowLeaderboard");
    gm.StartGame();
  }
};

double Pct(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

// The two games in one process, their frames interleaved: the online one's request costs
// CPU on the client's worker all along, so its frames would show it if it got in the way.
void BM_FrameWithTricklingViewRequest(benchmark::State& state) {
  TricklingServer server;
  eng::HttpLimits limits;
  limits.totalTimeoutMs = 3600 * 1000;  // the request stays pending for the whole run
  eng::CurlHttp http(limits);
  BoardGame online(&http, "http://127.0.0.1:" + std::to_string(server.port) + "/vaylo/");
  BoardGame offline(nullptr, "http://127.0.0.1:1/vaylo/");
  offline.fake.platform.http = &http;  // offline at the request; the poll below is shared
  for (int i = 0; i < 120; ++i) {
    http.Poll();
    online.world->scene->Frame(1.0f / 60);
    offline.world->scene->Frame(1.0f / 60);
  }
  std::vector<double> withRequest, without;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    http.Poll();
    online.world->scene->Frame(1.0f / 60);
    auto t1 = std::chrono::steady_clock::now();
    offline.world->scene->Frame(1.0f / 60);
    auto t2 = std::chrono::steady_clock::now();
    withRequest.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    without.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  state.counters["p50_us"] = Pct(withRequest, 0.5);
  state.counters["p99_us"] = Pct(withRequest, 0.99);
  state.counters["offline_p50_us"] = Pct(without, 0.5);
  state.counters["offline_p99_us"] = Pct(without, 0.99);
  state.counters["ratio_p50"] = Pct(withRequest, 0.5) / Pct(without, 0.5);
  state.counters["ratio_p99"] = Pct(withRequest, 0.99) / Pct(without, 0.99);
  state.counters["pending"] = static_cast<double>(http.pendingCount());
  // The run ticket, asked for two seconds into the run, waits behind the view on the same
  // server (which answers one connection): pending too, but it costs no CPU.
  if (online.world->gm->leaderboardErrorText->text != Strings::String30 || http.pendingCount() < 1)
    state.SkipWithError("the view request did not stay pending");
  if (offline.world->gm->leaderboardErrorText->text == Strings::String30)
    state.SkipWithError("the offline board did not fail");
}

BENCHMARK(BM_FrameWithTricklingViewRequest)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
