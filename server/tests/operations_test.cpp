// Running the server: start-up refusals, the config file, the moderation command, the
// access log, health and metrics, and HTTPS.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "server/store/store.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

// Runs the server program as a separate process and judges it from outside, by its exit code, its
// output, the files it leaves and its answers over HTTP. RunServerCommand is for runs that end by
// themselves; ServerProcess is for a live server, which a test first checks with running() and
// then asks through a client. Start-up refusals and moderation on missing data are tables of
// cases, each with one test body. Some effects come later than the answer that caused them, such
// as log lines, counters and another process's writes, so those are asked for again until a
// deadline.
struct Refusal {
  const char* label;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int exitCode;
  const char* says;
};

class StartUp : public testing::TestWithParam<Refusal> {};

TEST_P(StartUp, RefusesWithAClearMessage) {
  TempDir dir;
  // Port 0 lets the system choose a free one. A case's own arguments come after these, so
  // bad_listen gives its flag a second time, last.
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", dir / "data"};
  for (const std::string& a : GetParam().args) args.push_back(a == "@DIR" ? dir.path() : a);
  CommandResult r = RunServerCommand(args, GetParam().env);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
  EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "data/vaylo-server.db")) << "nothing opened before the checks";
  // In the table, 2 goes with settings that are wrong or missing and 1 with something that fails
  // when used, such as a database, a log or a certificate. The latter must be told in a single
  // line.
  if (GetParam().exitCode == 1) {
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line:\n" << r.output;
  }
}

// A valid request value, so that cases about another setting get past this check and fail for the
// reason they name.
const std::map<std::string, std::string> kValue = {{"VAYLO_REQUEST_VALUE", kRequestValue}};

// The missing value file is tried with a good value in the environment: a file that was asked for
// and can't be read is an error, not a reason to fall back. In the same way cert_without_key shows
// from the flags alone and ends with 2, while bad_certificate shows on opening the files and ends
// with 1. The PostgreSQL host is a path, which means a local socket folder, so no network is
// needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    testing::Values(
        Refusal{"no_request_value", {}, {}, 2, "VAYLO_REQUEST_VALUE"},
        Refusal{"empty_request_value", {}, {{"VAYLO_REQUEST_VALUE", ""}}, 2, "no shared request value"},
        Refusal{"request_value_with_space", {}, {{"VAYLO_REQUEST_VALUE", "two words"}}, 2, "printable ASCII"},
        Refusal{"missing_request_value_file", {"--request-value-file", "/nonexistent/value"}, kValue, 2,
                "cannot read the request value file"},
        Refusal{"unknown_flag", {"--request-value", "secret"}, kValue, 2, "--request-value"},
        Refusal{"bad_listen", {"--listen", "nowhere"}, kValue, 2, "--listen"},
        Refusal{"bad_list_length", {"--list-length", "0"}, kValue, 2, "--list-length"},
        Refusal{"missing_word_list", {"--banned-words", "/nonexistent/words.txt"}, kValue, 2, "banned-word list"},
        Refusal{"bad_proxy", {"--trusted-proxy", "proxy.example"}, kValue, 2, "--trusted-proxy"},
        Refusal{"cert_without_key", {"--tls-cert", "/x.pem"}, kValue, 2, "--tls-key"},
        Refusal{"unreachable_postgres", {"--database", "postgresql://nobody@/x?host=/nonexistent"}, kValue, 1,
                "vaylo-server: "},
        Refusal{"unknown_database_url", {"--database", "mysql://x"}, kValue, 1, "unknown database URL"},
        Refusal{"missing_config_file", {"--config", "/nonexistent/vaylo-server.toml"}, kValue, 2, "vaylo-server.toml"},
        // A folder where a file is: no user, root included, can write there.
        Refusal{"unwritable_access_log", {"--access-log", "/dev/null/access.log"}, kValue, 1,
                "cannot write the access log /dev/null/access.log"},
        Refusal{"bad_certificate", {"--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"}, kValue,
                1, "cannot use the TLS certificate"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Operations, HelpListsTheFlags) {
  // No request value is given here: help has to work before anything is set up. The same goes for
  // the version below.
  CommandResult r = RunServerCommand({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* flag : {"--listen", "--base-path", "--data-dir", "--database", "--request-value-file", "--tls-cert",
                           "--tls-key", "--list-length", "--submit-rate", "--submit-burst", "--read-rate",
                           "--read-burst", "--trusted-proxy", "--log-level", "--log-full-addresses", "--config",
                           "--view-cache-ms", "--banned-words", "--docs-dir"})
    EXPECT_NE(r.output.find(flag), std::string::npos) << flag;
}

TEST(Operations, VersionIsPrinted) {
  CommandResult r = RunServerCommand({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  // rfind from position 0 finds the text at the very start or not at all, so this tests a prefix.
  EXPECT_EQ(r.output.rfind("vaylo-server ", 0), 0u) << r.output;
  // The program's name has no digit in it, so a digit found here comes from what follows the name.
  EXPECT_NE(r.output.find_first_of("0123456789"), std::string::npos) << r.output;
}

TEST(Operations, UnknownConfigKeysAreWarnedAboutByName) {
  TempDir dir;
  { std::ofstream(dir / "server.conf") << "list-length = 2\nlisten-adress = 0.0.0.0:80\n"; }
  // The misspelt key is on purpose. The server must still start, warning about that key and not
  // about the known one beside it.
  ServerProcess server(dir.path(), {"--config", dir / "server.conf"});
  ASSERT_TRUE(server.running());
  std::string out = server.Output();
  EXPECT_NE(out.find("warning: the config file sets \"listen-adress\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"list-length\""), std::string::npos) << out;
}

TEST(Operations, ATakenPortIsRefusedUnlessSharingIsAsked) {
  TempDir dir;
  ServerProcess first(dir.path());
  ASSERT_TRUE(first.running());
  TempDir other;
  // A folder of its own, so that the port is the one thing the two servers compete for.
  CommandResult r = RunServerCommand({"--listen", "127.0.0.1:" + std::to_string(first.port()), "--data-dir",
                                      other / "data"},
                                     {{"VAYLO_REQUEST_VALUE", kRequestValue}});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("in use"), std::string::npos) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  first.Stop();

  // Both asking for it: both serve.
  TempDir a, b;
  // The system shares a port just between sockets that have all asked for it, so the first server
  // needs the flag as well as the second.
  ServerProcess sharing(a.path(), {"--reuse-port"});
  ASSERT_TRUE(sharing.running());
  ServerProcess second(b.path(), {"--reuse-port", "--listen", "127.0.0.1:" + std::to_string(sharing.port())});
  EXPECT_TRUE(second.running());
}

TEST(Operations, SighupReopensTheAccessLogAndTheServerGoesOn) {
  TempDir dir;
  ServerProcess server(dir.path(), {"--access-log", dir / "logs/access.log"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  GetText(c, "/vaylo/GetLeaderboard.php");
  // Lists the folder afresh at each call, and goes by the number of files, so the test does not
  // depend on the name the log has on disk.
  auto files = [&] {
    std::vector<std::filesystem::path> out;
    for (auto& f : std::filesystem::directory_iterator(dir / "logs")) out.push_back(f.path());
    return out;
  };
  ASSERT_EQ(files().size(), 1u);
  // What logrotate does: move the file away, then tell the server.
  std::filesystem::rename(files()[0], dir / "rotated.log");
  // Unhandled, SIGHUP ends a process, so a server that lives on has handled it.
  kill(server.pid(), SIGHUP);
  std::string out;
  // Up to 100 tries of 20 ms, two seconds. The output is fetched in the condition, so the check
  // below sees the latest.
  for (int i = 0; i < 100 && (out = server.Output()).find("reopened the log files") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(out.find("reopened the log files"), std::string::npos) << out;
  // Sent after the reopening was reported, so its line belongs in the new file. A server still
  // holding the old one would write it to rotated.log.
  GetText(c, "/vaylo/GetLowScore.php");
  // The access log is written by its own thread after the answer has gone out.
  std::string log;
  for (int i = 0; i < 100; ++i) {
    // The folder may be empty for a moment after the move; taking the first file without this
    // check would read past the end of the list.
    if (files().size() == 1) {
      std::ifstream in(files()[0]);
      log.assign(std::istreambuf_iterator<char>(in), {});
      if (log.find("GET /vaylo/GetLowScore.php 200") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(files().size(), 1u) << "a new file in the old place";
  EXPECT_NE(log.find("GET /vaylo/GetLowScore.php 200"), std::string::npos) << log;
  // A server that had died of the signal would not give 0 here.
  EXPECT_EQ(server.Stop(), 0) << "still running after SIGHUP";
}

TEST(Operations, MetricsCanBeServedOnAnAddressOfTheirOwn) {
  TempDir dir;
  // The system chooses the metrics port, and the server writes it to the file named here, which is
  // how the test learns it.
  ServerProcess server(dir.path(),
                       {"--metrics-listen", "127.0.0.1:0", "--metrics-port-file", dir / "metrics-port"});
  ASSERT_TRUE(server.running());
  std::ifstream in(dir / "metrics-port");
  // Stays 0 if the file is missing or holds no number, and the check below then stops the test.
  int metricsPort = 0;
  in >> metricsPort;
  ASSERT_GT(metricsPort, 0);
  auto c = server.Client();
  // GetText gives "ERROR" and the status in place of a body when the answer is not 200. Both ports
  // are tried with both paths, so neither serves the other's.
  EXPECT_EQ(GetText(c, "/metrics"), "ERROR 404") << "not beside the boards";
  EXPECT_EQ(GetText(c, "/vaylo/GetLowScore.php"), "0");
  httplib::Client m("127.0.0.1", metricsPort);
  EXPECT_NE(GetText(m, "/metrics").find("vaylo_requests_total"), std::string::npos);
  EXPECT_EQ(GetText(m, "/vaylo/GetLowScore.php"), "ERROR 404") << "no boards beside the metrics";
}

struct MissingData {
  const char* label;
  std::vector<std::string> args;  // @DIR: the test's folder
  const char* created;            // what must not appear
};

class AdminOnMissingData : public testing::TestWithParam<MissingData> {};

TEST_P(AdminOnMissingData, RefusesAndCreatesNothing) {
  TempDir dir;
  // Made for each case, so that a folder that exists but has no database can be told from one that
  // does not exist.
  std::filesystem::create_directories(dir / "empty");
  std::vector<std::string> args = {"admin", "ban", "Troll"};
  // An argument that begins with @DIR has those four characters replaced by the folder:
  // "@DIR/dtaa" becomes the folder's path and "/dtaa".
  for (const std::string& a : GetParam().args) args.push_back(a.rfind("@DIR", 0) == 0 ? dir.path() + a.substr(4) : a);
  CommandResult r = RunServerCommand(args);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The message must say so too, so that whoever mistyped a path knows there is nothing to clean
  // up.
  EXPECT_NE(r.output.find("nothing was created"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir / GetParam().created));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdminOnMissingData,
    testing::Values(MissingData{"mistyped_data_dir", {"--data-dir", "@DIR/dtaa"}, "dtaa"},
                    MissingData{"data_dir_without_database", {"--data-dir", "@DIR/empty"}, "empty/vaylo-server.db"},
                    MissingData{"missing_sqlite_file", {"--database", "sqlite:@DIR/empty/boards.db"},
                                "empty/boards.db"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Operations, ConfigFileAndRequestValueFile) {
  TempDir dir;
  { std::ofstream(dir / "value") << "From-File-Value\n"; }
  {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the server reads it.
    std::ofstream(dir / "server.toml") << "# the boards of a test\n"
                                       << "list-length = 2\n"
                                       << "base-path = \"/b/\"\n"
                                       << "request-value-file = \"" << (dir / "value") << "\"\n";
  }
  ServerProcess server(dir.path(), {"--config", dir / "server.toml"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  // The file's value wins over the environment's.
  auto post = [&](const std::string& name, const std::string& scr) {
    auto res = c.Post("/b/SetScore.php", FormBody(name, "5", scr), "application/x-www-form-urlencoded");
    return res ? res->status : 0;
  };
  EXPECT_EQ(post("Ana", kRequestValue), 403);
  // The file ends with a newline that is not part of the value: it is accepted here without one.
  EXPECT_EQ(post("Ana", "From-File-Value"), 200);
  EXPECT_EQ(post("Bob", "From-File-Value"), 200);
  EXPECT_EQ(post("Cyd", "From-File-Value"), 200);
  // Three names have the same score and the list takes two. The earlier ones keep their places,
  // and Cyd is answered 200 but not listed.
  EXPECT_EQ(GetText(c, "/b/GetLeaderboard.php"), "Ana|5|Bob|5");
  // The board is full with its two entries, so the score to beat is the last one's 5 and no longer
  // 0.
  EXPECT_EQ(GetText(c, "/b/GetLowScore.php"), "5");
}

TEST(Operations, AdminRemoveAndBanReachARunningServerView) {
  TempDir dir;
  ServerProcess server(dir.path(), {"--view-cache-ms", "0"});
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  ASSERT_EQ(PostScore(c, "SetScore.php", "Troll", 90), 200);
  ASSERT_EQ(PostScore(c, "SetScore2.php", "Troll", 90), 200);
  ASSERT_EQ(PostScore(c, "SetScore.php", "Ana", 50), 200);
  ASSERT_EQ(GetText(c, "/vaylo/GetLeaderboard.php"), "Troll|90|Ana|50");  // cached now

  std::vector<std::string> common = {"--data-dir", dir / "data"};
  // Each command gets the running server's data folder, so the two processes work on one database.
  auto admin = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    return RunServerCommand(args);
  };
  // Ana is on the normal board alone, so this must fail with 1 and remove nothing. An unknown
  // board, further down, is a wrong argument and gives 2.
  CommandResult r = admin({"admin", "remove", "Ana", "--board", "rain"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("not on"), std::string::npos);
  r = admin({"admin", "remove", "Ana", "--board", "normal"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // No board is named, so the ban covers them all: Troll was put on two, hence "removed 2".
  r = admin({"admin", "ban", "Troll"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("removed 2"), std::string::npos) << r.output;
  r = admin({"admin", "remove", "X", "--board", "moon"});
  EXPECT_EQ(r.exitCode, 2) << r.output;

  // The running server notices the other process's writes.
  std::string view;
  // The view was cached before the commands ran, so it may still be the old one at first; it is
  // asked for again for up to 3 s.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((view = GetText(c, "/vaylo/GetLeaderboard.php")) != "" && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(view, "");
  // Troll had no entry on this board, so a refusal shows that the ban holds for new submissions
  // and does not just remove old ones.
  auto res = c.Post("/vaylo/SetScore0.php", FormBody("Troll", "3"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400) << "a banned name is refused";
  EXPECT_EQ(GetText(c, "/vaylo/GetLeaderboard0.php"), "");
}

TEST(Operations, AccessLogShortensAddressesUnlessToldOtherwise) {
  for (bool full : {false, true}) {
    TempDir dir;
    std::vector<std::string> args = {"--access-log", dir / "access.log"};
    if (full) args.push_back("--log-full-addresses");
    {
      ServerProcess server(dir.path(), args);
      ASSERT_TRUE(server.running());
      auto c = server.Client();
      GetText(c, "/vaylo/GetLeaderboard2.php");
      PostScore(c, "SetScore.php", "Ana", 1);
      // Stopped before the log is read, as its lines are written by another thread and may come
      // after the answers.
      server.Stop();
    }
    std::string log;
    // Takes each file whose name begins with "access", so it does not matter if the name on disk
    // has something added to it.
    for (auto& f : std::filesystem::directory_iterator(dir.path()))
      if (f.path().filename().string().rfind("access", 0) == 0) {
        std::ifstream in(f.path());
        log.append(std::istreambuf_iterator<char>(in), {});
      }
    EXPECT_NE(log.find(" GET /vaylo/GetLeaderboard2.php 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /vaylo/SetScore.php 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find("Ana"), std::string::npos) << "no form contents in the log";
    // The value travels in the same form as the name, and has to stay out of the log just the
    // same.
    EXPECT_EQ(log.find(kRequestValue), std::string::npos);
    if (full) {
      EXPECT_NE(log.find(" 127.0.0.1 "), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(" 127.0.0.0/24 "), std::string::npos) << log;
      EXPECT_EQ(log.find("127.0.0.1"), std::string::npos) << log;
    }
  }
}

TEST(Operations, MetricsCountRequestsSubmissionsAndCacheHits) {
  TempDir dir;
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.running());
  auto c = server.Client();
  PostScore(c, "SetScore.php", "Ana", 10);
  // Lower than the 10 before it, so it is accepted with 200 but changes nothing: one "raised" and
  // one "kept", and two requests in all.
  PostScore(c, "SetScore.php", "Ana", 5);
  GetText(c, "/vaylo/GetLeaderboard.php");
  // The first read has to build the view and the second finds it ready, which makes the one miss
  // and one hit below.
  GetText(c, "/vaylo/GetLeaderboard.php");
  // An unknown path is counted under "other" and not under its own name, so made-up paths add no
  // new lines to the metrics.
  GetText(c, "/vaylo/nothing");
  // A request is counted once its answer has gone out, which may be just after the
  // client has read it: look again for a moment before deciding.
  const std::vector<const char*> lines = {"vaylo_requests_total{script=\"SetScore.php\",status=\"200\"} 2",
                           "vaylo_requests_total{script=\"GetLeaderboard.php\",status=\"200\"} 2",
                           "vaylo_requests_total{script=\"other\",status=\"404\"} 1",
                           "vaylo_submissions_accepted_total{board=\"normal\",result=\"raised\"} 1",
                           "vaylo_submissions_accepted_total{board=\"normal\",result=\"kept\"} 1",
                           "vaylo_view_cache_total{board=\"normal\",result=\"hit\"} 1",
                           "vaylo_view_cache_total{board=\"normal\",result=\"miss\"} 1",
                           "vaylo_request_duration_seconds_count{script=\"GetLeaderboard.php\"} 2",
                           "# TYPE vaylo_request_duration_seconds histogram"};
  // Gives the first line not found, or an empty string when all are there, so a failure names what
  // is lacking.
  auto missing = [&](const std::string& m) {
    for (const char* line : lines)
      if (m.find(line) == std::string::npos) return std::string(line);
    return std::string();
  };
  std::string m = GetText(c, "/metrics");
  // Up to 40 more looks 50 ms apart, two seconds. Asking for the metrics does not disturb the
  // counts checked, as none of the lines is about that path.
  for (int i = 0; i < 40 && !missing(m).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m = GetText(c, "/metrics");
  }
  EXPECT_EQ(missing(m), "") << m;
}

TEST(Operations, ServesHttpsWithACertificate) {
  TempDir dir;
  // A self-signed certificate for one day. Its key has no passphrase (-nodes), so the server can
  // load it without asking.
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" +
                    (dir / "key.pem") + "' -out '" + (dir / "cert.pem") + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "the openssl command is not installed";
  ServerProcess server(dir.path(), {"--tls-cert", dir / "cert.pem", "--tls-key", dir / "key.pem"});
  ASSERT_TRUE(server.running());
  httplib::SSLClient c("127.0.0.1", server.port());
  c.set_ca_cert_path((dir / "cert.pem").c_str());
  c.enable_server_certificate_verification(false);  // the name check needs a SAN; the chain is ours
  auto res = c.Post("/vaylo/SetScore.php", FormBody("Ana", "3"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  res = c.Get("/vaylo/GetLeaderboard.php");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "Ana|3");
  // A plain request to a TLS port may get an error or no answer; both are fine, as long as it is
  // not the board. The short timeout keeps a silent server from holding up the test.
  httplib::Client plain("127.0.0.1", server.port());
  plain.set_read_timeout(std::chrono::seconds(2));
  auto p = plain.Get("/vaylo/GetLeaderboard.php");
  EXPECT_TRUE(!p || p->status != 200) << "no plain HTTP on the TLS port";
}

// The docs' config example writes the access log under /var/log/vaylo-server: the
// packaged unit must give the service that folder, and reload must be the SIGHUP that
// reopens the log.
TEST(Operations, ThePackagedUnitHasTheDocsLogFolderAndReloadsBySighup) {
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string unit = read(SourceDir() + "/packaging/server/vaylo-server.service");
  std::string docs = read(SourceDir() + "/docs/server.md");
  std::size_t at = docs.find("access-log = /var/log/");
  ASSERT_NE(at, std::string::npos);
  // 22 is the length of "access-log = /var/log/", so this takes the text from there to the next
  // slash: vaylo-server in "/var/log/vaylo-server/access.log".
  std::string folder = docs.substr(at + 22, docs.find('/', at + 22) - at - 22);
  // systemd takes LogsDirectory as relative to /var/log, so the folder's bare name is what must
  // stand there. The newlines make it a whole line, not part of a comment or a longer name.
  EXPECT_NE(unit.find("\nLogsDirectory=" + folder + "\n"), std::string::npos) << folder;
  EXPECT_NE(unit.find("\nExecReload=/bin/kill -HUP $MAINPID\n"), std::string::npos);
}

}  // namespace
}  // namespace vs::test
