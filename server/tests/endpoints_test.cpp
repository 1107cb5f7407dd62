// The nine scripts against the real server on SQLite, as the game uses them, plus the
// answers to wrong paths, methods and bodies.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "server/store/store.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

struct BoardScripts {
  const char* view;
  const char* check;
  const char* submit;
};
constexpr BoardScripts kScripts[] = {
    {"GetLeaderboard.php", "GetLowScore.php", "SetScore.php"},
    {"GetLeaderboard2.php", "GetLowScore2.php", "SetScore2.php"},
    {"GetLeaderboard0.php", "GetLowScore0.php", "SetScore0.php"},
};

class Endpoints : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(Endpoints, EachBoardKeepsItsOwnBestsAndAnswersViewAndCheck) {
  ServerProcess server(dir.path(), {"--list-length", "3"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  for (int b = 0; b < 3; ++b) {
    const BoardScripts& s = kScripts[b];
    EXPECT_EQ(GetText(c, std::string("/vaylo/") + s.view), "") << s.view;
    EXPECT_EQ(GetText(c, std::string("/vaylo/") + s.check), "0") << "an empty board lets every best in";
    EXPECT_EQ(PostScore(c, s.submit, "Ana", 100 + b), 200);
    EXPECT_EQ(PostScore(c, s.submit, "Bob", 50 + b), 200);
    EXPECT_EQ(GetText(c, std::string("/vaylo/") + s.check), "0") << "two of three: not full";
    EXPECT_EQ(PostScore(c, s.submit, "Cyd", 70 + b), 200);
  }
  for (int b = 0; b < 3; ++b) {
    std::string ana = std::to_string(100 + b), cyd = std::to_string(70 + b), bob = std::to_string(50 + b);
    EXPECT_EQ(GetText(c, std::string("/vaylo/") + kScripts[b].view), "Ana|" + ana + "|Cyd|" + cyd + "|Bob|" + bob);
    EXPECT_EQ(GetText(c, std::string("/vaylo/") + kScripts[b].check), bob) << "full: the lowest shown";
  }
  // A fourth name above the lowest pushes it off; the check follows.
  EXPECT_EQ(PostScore(c, "SetScore.php", "Dee", 60), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Ana|100|Cyd|70|Dee|60");
  EXPECT_EQ(GetText(c, "/vaylo/GetLowScore.php"), "60");
}

TEST_F(Endpoints, BestIsKeptAndTiesKeepTheEarlierHolderFirst) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  EXPECT_EQ(PostScore(c, "SetScore2.php", "First", 500), 200);
  EXPECT_EQ(PostScore(c, "SetScore2.php", "Second", 500), 200);
  EXPECT_EQ(PostScore(c, "SetScore2.php", "First", 20), 200) << "a lower best is accepted and changes nothing";
  EXPECT_EQ(PostScore(c, "SetScore2.php", "Third", 400), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard2.php"), "First|500|Second|500|Third|400");
  // Third reaches 500 last: behind both; an equal resubmission by First moves nothing.
  EXPECT_EQ(PostScore(c, "SetScore2.php", "Third", 500), 200);
  EXPECT_EQ(PostScore(c, "SetScore2.php", "First", 500), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard2.php"), "First|500|Second|500|Third|500");
  // Second raising its best goes first.
  EXPECT_EQ(PostScore(c, "SetScore2.php", "Second", 501), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard2.php"), "Second|501|First|500|Third|500");
  // Letter case makes no other name: "FIRST" raises First, whose spelling stays.
  EXPECT_EQ(PostScore(c, "SetScore2.php", "first", 1), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard2.php"), "Second|501|First|500|Third|500");
  EXPECT_EQ(PostScore(c, "SetScore2.php", "FIRST", 502), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard2.php"), "First|502|Second|501|Third|500");
}

TEST_F(Endpoints, ListIsCutToWhatFitsIn299CharactersWithMultiByteNames) {
  ServerProcess server(dir.path(), {"--list-length", "30"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  // 16 Cyrillic letters (32 bytes) and a 4-digit score: 21 characters an entry.
  for (int i = 0; i < 20; ++i) {
    std::string name = "Жёлтыйшарвнебес" + std::string(1, static_cast<char>('a' + i));
    ASSERT_EQ(PostScore(c, "SetScore.php", name, 9000 - i), 200);
  }
  std::string view = GetText(c, "/vaylo/GetLeaderboard.php");
  std::size_t chars = 0, bars = 0;
  for (char ch : view) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++chars;
    if (ch == '|') ++bars;
  }
  EXPECT_EQ(bars, 25u) << "13 entries";
  EXPECT_LE(chars, 299u);
  EXPECT_GT(view.size(), 299u) << "counted in characters, not bytes";
  EXPECT_EQ(GetText(c, "/vaylo/GetLowScore.php"), "0") << "20 of 30: not full";
}

TEST_F(Endpoints, RefusedSubmissionsWriteNothingAndSayWhy) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  struct Bad {
    std::string body;
    int status;
  };
  const Bad bad[] = {
      {FormBody("Ana", "10", "wrong-value-000"), 403},
      {FormBody("Al", "10"), 400},
      {FormBody("<b>Ana</b>", "10"), 400},
      {FormBody("Ana", "-10"), 400},
      {FormBody("Ana", "10") + "&n=Bob", 400},
      {FormBody("Ana", "10") + "&pad=" + std::string(1100, 'x'), 413},
  };
  for (const Bad& b : bad) {
    auto res = c.Post("/vaylo/SetScore.php", b.body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, b.status) << b.body.substr(0, 60);
    EXPECT_FALSE(res->body.empty());
  }
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "");
  std::string metrics = GetText(c, "/metrics");
  EXPECT_NE(metrics.find("vaylo_submissions_refused_total{reason=\"shared_value\"} 1"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("vaylo_submissions_refused_total{reason=\"name_length\"} 1"), std::string::npos);
}

TEST_F(Endpoints, WrongPathsAndMethods) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  struct Probe {
    const char* method;
    const char* path;
    int status;
  };
  const Probe probes[] = {
      {"GET", "/vaylo/Nothing.php", 404},
      {"GET", "/vaylo/getleaderboard.php", 404},
      {"GET", "/GetLeaderboard.php", 404},
      {"POST", "/vaylo/Nothing.php", 404},
      {"GET", "/vaylo/SetScore.php", 405},
      {"POST", "/vaylo/GetLeaderboard.php", 405},
      {"PUT", "/vaylo/SetScore.php", 405},
      {"DELETE", "/vaylo/GetLowScore0.php", 405},
      {"GET", "/vaylo", 301},
      {"GET", "/vaylo/health", 200},
  };
  for (const Probe& p : probes) {
    httplib::Request req;
    req.method = p.method;
    req.path = p.path;
    if (std::string(p.method) != "GET") req.body = FormBody("Ana", "1");
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
    auto res = c.send(req);
    ASSERT_TRUE(res) << p.method << " " << p.path;
    EXPECT_EQ(res->status, p.status) << p.method << " " << p.path;
    if (p.status == 405) {
      EXPECT_TRUE(res->has_header("Allow"));
    }
  }
}

TEST_F(Endpoints, AnotherBasePath) {
  ServerProcess server(dir.path(), {"--base-path", "/games/v2"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  auto res = c.Post("/games/v2/SetScore0.php", FormBody("Ana", "4"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(GetText(c, "/games/v2/GetLeaderboard0.php"), "Ana|4");
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard0.php"), "ERROR 404");
}

TEST_F(Endpoints, DocumentsComeFromTheDocsFolderOr404) {
  std::string docs = dir / "docs";
  std::filesystem::create_directories(docs);
  {
    std::ofstream(docs + "/privacy.html") << "<html><body>Privacy text</body></html>";
  }
  ServerProcess server(dir.path(), {"--docs-dir", docs});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  auto res = c.Get("/vaylo/privacy.html");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "<html><body>Privacy text</body></html>");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(GetText(c, "/vaylo/terms.html"), "ERROR 404");
}

// Many clients at once, so that submissions are written in shared transactions: the
// refused ones among them get their answers and change nothing, every accepted one is
// on the board with its best.
TEST_F(Endpoints, ConcurrentSubmissionsWithRefusedOnesAmongThem) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  constexpr int kClients = 8, kEach = 25;
  std::vector<std::thread> clients;
  std::vector<int> wrongStatuses(kClients, 0);
  for (int t = 0; t < kClients; ++t)
    clients.emplace_back([&, t] {
      auto c = server.Client();
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "c" + std::to_string(t) + "n" + std::to_string(i % 5);
        // Every third one is refused: a score that is not a number, or the wrong value.
        std::string body = i % 3 == 1   ? FormBody(name, "12x")
                           : i % 3 == 2 ? FormBody(name, "999999", "wrong-value-000")
                                        : FormBody(name, std::to_string(100 * t + i));
        const int expected = i % 3 == 0 ? 200 : i % 3 == 1 ? 400 : 403;
        auto res = c.Post("/vaylo/SetScore.php", body, "application/x-www-form-urlencoded");
        if (!res || res->status != expected) ++wrongStatuses[static_cast<std::size_t>(t)];
      }
    });
  for (auto& th : clients) th.join();
  for (int t = 0; t < kClients; ++t) EXPECT_EQ(wrongStatuses[static_cast<std::size_t>(t)], 0) << "client " << t;
  // Each name's best is its last accepted score: i = 15..24 with i % 3 == 0 and i % 5 fixed.
  std::map<std::string, long long> best;
  for (int t = 0; t < kClients; ++t)
    for (int i = 0; i < kEach; i += 3) best["c" + std::to_string(t) + "n" + std::to_string(i % 5)] = 100 * t + i;
  // The whole board, from the database (the view shows what fits in 299 characters).
  std::map<std::string, long long> shown;
  for (const Entry& e : OpenStore("", dir / "data")->Top(Board::Normal, 1000)) shown[e.name] = e.score;
  EXPECT_EQ(shown, best);
}

TEST_F(Endpoints, SubmissionsGet503WhileTheDatabaseIsLockedAndRecoverAfter) {
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Ana", 10), 200);
  {
    // Another writer holds the database longer than the server waits for it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(((dir / "data") + "/vaylo-server.db").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto res = c.Post("/vaylo/SetScore.php", FormBody("Bob", "20"), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_TRUE(res->has_header("Retry-After"));
    EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Ana|10") << "views go on";
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  EXPECT_EQ(PostScore(c, "SetScore.php", "Bob", 20), 200);
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Bob|20|Ana|10");
}

TEST_F(Endpoints, ASlowClientIsDroppedAfterTheReadTimeLimit) {
  ServerProcess server(dir.path(), {"--read-timeout-ms", "200", "--keep-alive-s", "1"});
  ASSERT_TRUE(server.running());
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const char partial[] = "GET /vaylo/GetLeaderboard.php HTTP/1.1\r\nHost: x\r\n";
  ASSERT_GT(send(fd, partial, sizeof partial - 1, 0), 0);
  timeval tv{3, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto start = std::chrono::steady_clock::now();
  std::string answer;
  char buf[256];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<std::size_t>(n));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  EXPECT_EQ(n, 0) << "the server closed the connection";
  EXPECT_LT(waited, 2.5) << "closed by the server, not by our own 3 s limit";
  EXPECT_NE(answer.find(" 408 "), std::string::npos) << answer;
  auto c = server.Client();
  EXPECT_EQ(GetText(c, "/vaylo/health"), "ok\n") << "and the server goes on";
}

}  // namespace
}  // namespace vs::test
