// The real server against clients that mean it harm or just misbehave: endless headers,
// many slow or idle connections, pipelined and malformed requests, too many connections.
// Each case stays answered for everyone else, within seconds.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "server/tests/raw_socket.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

// Each test starts a server process of its own and drives it over raw sockets, because many of
// these requests are ones a normal HTTP client would refuse to write. Where it matters how other
// clients fare, a second connection asks: Probe gives the status line and the time taken, and the
// board is read back through an ordinary client. The folder is declared before the server in each
// place, so the server object is destroyed first, while the folder still exists. Memory is read
// from /proc and several loopback addresses are used as they come, so the tests count on Linux.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  // Reads word by word. For other keys the rest of the line is skipped, so the next word is a key
  // again; a line "VmRSS: 5120 kB" gives 5120.
  while (in >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      in >> kb;
      return kb;
    }
    in.ignore(1 << 16, '\n');
  }
  // Reached when the process is gone and the file can't be opened, or when it has no such line.
  return -1;
}

// A probe from another connection: the status line of /health, and how long it took.
std::pair<std::string, double> Probe(int port) {
  // The clock starts before the connection is made, so time spent waiting to be accepted counts
  // too.
  auto start = std::chrono::steady_clock::now();
  RawSocket s(port);
  s.Send("GET /vaylo/health HTTP/1.1\r\nHost: boards\r\n\r\n");
  std::string answer = s.Receive(1500, "\r\n\r\n");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Without a line end in the answer, find gives npos and the whole text is returned; no answer at
  // all is an empty status, which fails the comparison.
  return {answer.substr(0, answer.find("\r\n")), took};
}

class HostileClients : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(HostileClients, EndlessHeadersAreCutOffAndMemoryStaysFlat) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  // Taken once the server is up and before the flood, so start-up memory is not counted as growth.
  const long before = RssKb(server.pid());
  RawSocket s(server.port());
  ASSERT_TRUE(s.Send("GET /vaylo/health HTTP/1.1\r\nHost: boards\r\n"));
  std::string lines;
  // One batch is 58,770 bytes (lines of 113 to 115 bytes), so it takes 857 batches to reach 48 MB.
  // No blank line is ever sent, so the request stays unfinished.
  for (int i = 0; i < 512; ++i) lines += "X-Flood-" + std::to_string(i) + ": " + std::string(100, 'a') + "\r\n";
  // Up to 48 MB of header lines in 4 s, unless the server ends the connection first.
  std::size_t sent = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (sent < (48u << 20) && std::chrono::steady_clock::now() < end && s.Send(lines)) sent += lines.size();
  const long after = RssKb(server.pid());
  std::string answer = s.Receive(1000);
  EXPECT_LT(sent, 48u << 20) << "the server never ended the connection";
  // Both readings are in kB, so the bound is 16 MB, a third of what the flood may send.
  EXPECT_LT(after - before, 16 * 1024) << "kB grown: " << before << " -> " << after;
  // The spaces on both sides tie the match to the status, not to digits inside some longer number.
  EXPECT_NE(answer.find(" 431 "), std::string::npos) << answer.substr(0, 200);
  EXPECT_EQ(Probe(server.port()).first, "HTTP/1.1 200 OK");
}

struct Crowd {
  const char* label;
  // The two cases tie up a connection in different ways: one in the middle of a request, the other
  // between requests.
  bool trickle;  // each sends one byte of its headers every 250 ms; else idle after one request
};

class Crowds : public testing::TestWithParam<Crowd> {};

// 64 connections that hold on: every other client is still answered at once.
TEST_P(Crowds, SixtyFourHangersOnDoNotHoldUpOthers) {
  TempDir dir;
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  // The sockets stay open until the vector goes at the end of the test, so all 64 are held during
  // the probes.
  std::vector<RawSocket> crowd;
  for (int i = 0; i < 64; ++i) {
    crowd.emplace_back(server.port());
    ASSERT_TRUE(crowd.back().connected());
    if (GetParam().trickle) {
      // Only the request line: without the blank line after the headers the request is not
      // complete.
      crowd.back().Send("GET /vaylo/GetLeaderboard.php HTTP/1.1\r\n");
    } else {
      crowd.back().Send("GET /vaylo/GetLeaderboard.php HTTP/1.1\r\nHost: boards\r\n\r\n");
      // Waits for the answer, so that the connection is idle after a served request and not still
      // being handled.
      crowd.back().Receive(2000, "\r\n\r\n");
    }
  }
  std::atomic<bool> done{false};
  std::thread trickler([&] {
    // With the idle crowd this is false at once and the thread just ends; the join below works for
    // both cases.
    while (GetParam().trickle && !done) {
      // No line end is sent, so the bytes grow into one unfinished header line. The main thread
      // leaves the crowd alone until the join, so the sockets need no lock.
      for (auto& c : crowd) c.Send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto [status, took] = Probe(server.port());
    // EXPECT and not ASSERT while the thread runs: an early return would destroy a joinable
    // std::thread, which ends the whole test program.
    EXPECT_EQ(status, "HTTP/1.1 200 OK") << "probe " << i;
    EXPECT_LT(took, 1.0) << "probe " << i;
  }
  done = true;
  trickler.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, Crowds,
                         testing::Values(Crowd{"trickling_headers", true}, Crowd{"idle_keep_alive", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HostileClients, PipelinedRequestsAreAnsweredInOrder) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto post = [](const std::string& name, int score) {
    std::string body = FormBody(name, std::to_string(score));
    // The length is taken from the body itself, since the next request in the same write starts
    // right where it ends.
    return "POST /vaylo/SetScore.php HTTP/1.1\r\nHost: boards\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  RawSocket s(server.port());
  // Four requests in one write, two of them submissions; the last asks to close.
  ASSERT_TRUE(s.Send("GET /vaylo/GetLowScore.php HTTP/1.1\r\nHost: boards\r\n\r\n" + post("Anabel", 30) +
                     post("Bobbyx", 20) +
                     "GET /vaylo/GetLeaderboard.php HTTP/1.1\r\nHost: boards\r\nConnection: close\r\n\r\n"));
  // No end mark is given, as several answers are wanted; the last request's "Connection: close"
  // ends the reading.
  std::string answers = s.Receive(5000);
  EXPECT_TRUE(s.closedByPeer());
  EXPECT_EQ(Count(answers, "HTTP/1.1 200 OK\r\n"), 4) << answers;
  std::size_t check = answers.find("\r\n\r\n0");
  std::size_t ok1 = answers.find("\r\n\r\nOK\n");
  // If the first OK is missing, ok1 + 1 wraps round to 0, the search fails again, and ok1 < ok2 is
  // false below.
  std::size_t ok2 = answers.find("\r\n\r\nOK\n", ok1 + 1);
  std::size_t view = answers.find("\r\n\r\nAnabel|30|Bobbyx|20");
  // npos is the largest value, so a missing earlier answer breaks one of the comparisons. A
  // missing last one would pass them, hence its own check.
  EXPECT_TRUE(check < ok1 && ok1 < ok2 && ok2 < view && view != std::string::npos) << answers;
}

struct Malformed {
  const char* label;
  std::string request;
  // Also decides what the board must hold: 200 is for a valid submission of Form(), any other
  // status for an empty board.
  int status;
};

std::string Form() { return FormBody("Anabel", "10"); }
// The body as a single chunk, its size in hex: 5000 bytes begin with "1388", and a chunk of size 0
// ends them.
std::string Chunked(const std::string& body) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}
// Stops short of the blank line, so each case can add its own length headers and end the block
// itself.
const std::string kSubmit = "POST /vaylo/SetScore.php HTTP/1.1\r\nHost: boards\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n";

class Parsing : public testing::TestWithParam<Malformed> {};

TEST_P(Parsing, AnswersWithTheStatusAndWritesNothingRefused) {
  TempDir dir;
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  RawSocket s(server.port());
  ASSERT_TRUE(s.Send(GetParam().request));
  std::string answer = s.Receive(3000, "\r\n\r\n");
  // Twelve characters are "HTTP/1.1 " and the three digits of the status.
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(GetParam().status)) << answer;
  auto c = server.Client();
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), GetParam().status == 200 ? "Anabel|10" : "");
}

// The first three cases give two accounts of where the body ends. In two_content_lengths the extra
// "&" supplies the byte that the larger length asks for, so neither length leaves the server
// waiting for more.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parsing,
    testing::Values(
        Malformed{"two_content_lengths",
                  kSubmit + "Content-Length: " + std::to_string(Form().size()) +
                      "\r\nContent-Length: " + std::to_string(Form().size() + 1) + "\r\n\r\n" + Form() + "&",
                  400},
        Malformed{"chunked_and_content_length",
                  kSubmit + "Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(Form().size()) +
                      "\r\n\r\n" + Chunked(Form()),
                  400},
        Malformed{"content_length_and_chunked",
                  kSubmit + "Content-Length: " + std::to_string(Form().size()) +
                      "\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(Form()),
                  400},
        Malformed{"no_host", "GET /vaylo/health HTTP/1.1\r\n\r\n", 400},
        Malformed{"two_hosts", "GET /vaylo/health HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        Malformed{"request_line_too_long", "GET /vaylo/" + std::string(3000, 'a') + " HTTP/1.1\r\nHost: b\r\n\r\n",
                  414},
        Malformed{"too_many_headers", "GET /vaylo/health HTTP/1.1\r\nHost: b\r\n" + [] {
                    std::string h;
                    // The 100 lines come to 990 bytes, far less than the 9000 of the next case, so
                    // it is their number that is refused.
                    for (int i = 0; i < 100; ++i) h += "X-H" + std::to_string(i) + ": v\r\n";
                    return h;
                  }() + "\r\n", 431},
        Malformed{"headers_too_large", "GET /vaylo/health HTTP/1.1\r\nHost: b\r\nX-Big: " + std::string(9000, 'b') +
                                           "\r\n\r\n",
                  431},
        Malformed{"body_too_large", kSubmit + "Content-Length: 5000\r\n\r\n" + std::string(5000, 'x'), 413},
        // As large as a saved game may be: only a saved game's commit takes such a body.
        Malformed{"saved_game_sized_body", kSubmit + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'x'), 413},
        Malformed{"chunked_body_too_large",
                  kSubmit + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(std::string(5000, 'x')), 413},
        Malformed{"chunked_body_too_large_in_small_chunks",
                  kSubmit + "Transfer-Encoding: chunked\r\n\r\n" + [] {
                    std::string chunks;
                    // "64" is hex for 100. The 20 chunks hold 2000 bytes, so the limit has to be
                    // kept on their sum, not on each chunk.
                    for (int i = 0; i < 20; ++i) chunks += "64\r\n" + std::string(100, 'x') + "\r\n";
                    return chunks + "0\r\n\r\n";
                  }(), 413},
        Malformed{"chunked_form_is_fine", kSubmit + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(Form()), 200},
        Malformed{"http_1_0_without_host_is_fine",
                  "POST /vaylo/SetScore.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: " +
                      std::to_string(Form().size()) + "\r\n\r\n" + Form(),
                  200}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HostileClients, ConnectionsBeyondTheLimitsGet503AndOthersAreServed) {
  ServerProcess server(dir.path(), {"--max-connections-per-address", "4", "--max-connections", "6"});
  ASSERT_TRUE(server.running());
  const std::string health = "GET /vaylo/health HTTP/1.1\r\nHost: boards\r\n\r\n";
  // Held open after one answer, so each is surely counted by the server.
  std::vector<RawSocket> held;
  auto hold = [&](const char* from) {
    held.emplace_back(server.port(), from);
    held.back().Send(health);
    return held.back().Receive(5000, "ok\n").find(" 200 ") != std::string::npos;
  };
  auto ask = [&](const char* from) {
    RawSocket s(server.port(), from);
    s.Send(health);
    std::string a = s.Receive(5000, "\r\n\r\n");
    return a.substr(0, a.find("\r\n"));
  };
  // A connection that was just closed may still be counted for a moment: held again
  // until the server has seen it go.
  auto holdOnceRoom = [&](const char* from) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!hold(from)) {
      // Takes the refused connection out again, so that the list holds just the ones being served.
      held.pop_back();
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(hold("127.0.0.1"));
  EXPECT_EQ(ask("127.0.0.1"), "HTTP/1.1 503 Service Unavailable") << "a fifth from one address";
  EXPECT_EQ(ask("127.0.0.2"), "HTTP/1.1 200 OK") << "another address is served";
  ASSERT_TRUE(holdOnceRoom("127.0.0.3"));
  ASSERT_TRUE(holdOnceRoom("127.0.0.4"));
  // Four, one and one are held. This address has none of its own, so the refusal comes from the
  // limit of six in all.
  EXPECT_EQ(ask("127.0.0.5"), "HTTP/1.1 503 Service Unavailable") << "a seventh in all";
  held.pop_back();
  // Room again once the server has seen that one close.
  std::string status;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((status = ask("127.0.0.5")) != "HTTP/1.1 200 OK" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
}

// A burst of new connections is queued by the system, none left to the clients' retry
// a second later.
TEST_F(HostileClients, ABurstOfConnectionsIsTakenAtOnce) {
  // The whole burst comes from one address, so the limit per address must not be what stops it.
  ServerProcess server(dir.path(), {"--max-connections-per-address", "1000"});
  ASSERT_TRUE(server.running());
  constexpr int kBurst = 300;
  std::vector<pollfd> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server.port()));
  for (int i = 0; i < kBurst; ++i) {
    // Non-blocking, so connect returns at once and the 300 handshakes are under way together.
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back({c, POLLOUT, 0});
  }
  // Half a second is less than the second after which a dropped attempt is sent again, so a
  // connection that needed the retry is not counted.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  int connected = 0;
  std::vector<bool> done(fds.size(), false);
  while (connected < kBurst && std::chrono::steady_clock::now() < end) {
    poll(fds.data(), fds.size(), 20);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (done[i] || !(fds[i].revents & POLLOUT)) continue;
      // A failed connect makes the socket writable too, so the socket's own error decides.
      // Starting at -1, a failed getsockopt counts as not connected.
      int err = -1;
      socklen_t len = sizeof err;
      getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
      done[i] = true;
      // A finished socket stays writable and would make each later poll return at once.
      fds[i].events = 0;
      if (err == 0) ++connected;
    }
  }
  for (auto& f : fds) close(f.fd);
  EXPECT_EQ(connected, kBurst);
}

}  // namespace
}  // namespace vs::test
