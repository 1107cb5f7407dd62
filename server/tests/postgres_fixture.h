// A throw-away PostgreSQL server for tests: initdb and pg_ctl in a temporary directory,
// reachable only through a Unix socket in that directory (TCP off). One server per test
// program, started by the first test that needs it and stopped when the program ends
// (a watchdog process stops it even when the program crashes); one database per test.
// As root, the server runs as the `postgres` user, since initdb refuses to run as root.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vs::testing {

class PostgresCluster {
 public:
  static PostgresCluster& Shared() {
    static PostgresCluster cluster;
    return cluster;
  }

  // The folder with initdb, pg_ctl and postgres; empty when PostgreSQL is not installed.
  // VAYLO_PG_BIN overrides it.
  static std::string BinDir() {
    if (const char* env = std::getenv("VAYLO_PG_BIN"); env && *env) return env;
    std::string best;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const auto bin = e.path() / "bin";
      if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
          bin.string() > best)
        best = bin.string();
    }
    return best;
  }

  // Starts the server if it is not running (the first time: creates it). Fails the
  // calling test with the server's log when it does not start.
  void EnsureRunning() {
    if (running_) return;
    if (dir_.empty()) Create();
    if (!HasFailed()) Start();
  }

  // Stops the server (connections are cut) and starts it again; tests of an outage use them.
  void Stop() {
    if (!running_) return;
    RunAsServerUser({bin_ + "/pg_ctl", "-D", DataDir(), "-m", "fast", "-w", "stop"});
    running_ = false;
  }
  void Start() {
    if (running_) return;
    const int rc = RunAsServerUser(
        {bin_ + "/pg_ctl", "-D", DataDir(), "-l", dir_ + "/server.log", "-w", "-t", "30", "start"});
    if (rc != 0) {
      ADD_FAILURE() << "pg_ctl start failed:\n" << ReadFile(dir_ + "/server.log") << ReadFile(CommandLog());
      return;
    }
    running_ = true;
  }
  bool running() const { return running_; }

  // A connection URL for a new, empty database of its own.
  std::string CreateDatabase() {
    static std::atomic<int> counter{0};
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    PGconn* admin = PQconnectdb(Url("postgres").c_str());
    std::string error;
    if (PQstatus(admin) != CONNECTION_OK) {
      error = PQerrorMessage(admin);
    } else {
      PGresult* r = PQexec(admin, ("CREATE DATABASE " + name).c_str());
      if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(admin);
    if (!error.empty()) ADD_FAILURE() << "cannot create a test database: " << error;
    return Url(name);
  }

  std::string Url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_ + "&port=" + std::to_string(kPort) +
           "&user=postgres";
  }
  const std::string& dir() const { return dir_; }

  // Stops the server for good and removes its folder (the global environment's teardown).
  void Shutdown() {
    Stop();
    if (watchdogPipe_ >= 0) {
      close(watchdogPipe_);  // the watchdog removes the folder and exits
      watchdogPipe_ = -1;
      waitpid(watchdog_, nullptr, 0);
    }
    dir_.clear();
  }

 private:
  static constexpr int kPort = 5432;  // only names the socket file in our own folder

  PostgresCluster() = default;

  static bool HasFailed() { return ::testing::Test::HasFailure(); }

  std::string DataDir() const { return dir_ + "/data"; }
  std::string CommandLog() const { return dir_ + "/commands.log"; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs a command, as `postgres` when we are root, its output appended to the command log.
  int RunAsServerUser(std::vector<std::string> argv) {
    if (geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string log = CommandLog();
    const pid_t pid = fork();
    if (pid == 0) {
      FILE* out = std::fopen(log.c_str(), "a");
      if (out) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      execvp(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Create() {
    bin_ = BinDir();
    char tmpl[] = "/tmp/vaylo-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    dir_ = tmpl;
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) {
        ADD_FAILURE() << "running as root needs the `postgres` user (installed with PostgreSQL)";
        return;
      }
      if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        ADD_FAILURE() << "cannot hand " << dir_ << " to the postgres user";
        return;
      }
    }
    StartWatchdog();
    const int rc = RunAsServerUser({bin_ + "/initdb", "-D", DataDir(), "-U", "postgres", "-A",
                                    "trust", "-E", "UTF8", "--locale=C", "-N"});
    if (rc != 0) {
      ADD_FAILURE() << "initdb failed:\n" << ReadFile(CommandLog());
      return;
    }
    // Socket in our own folder, no TCP at all, no waiting on the disk (a test cluster).
    std::ofstream conf(DataDir() + "/postgresql.conf", std::ios::app);
    conf << "\nlisten_addresses = ''\nunix_socket_directories = '" << dir_ << "'\nport = " << kPort
         << "\nmax_connections = 300\nfsync = off\nfull_page_writes = off\n";
  }

  // A process of its own that waits for this program to end, however it ends, then stops
  // the server and removes the folder.
  void StartWatchdog() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string stop = "pg_ctl -D '" + DataDir() + "' -m immediate stop >/dev/null 2>&1";
    if (geteuid() == 0) stop = "runuser -u postgres -- " + bin_ + "/" + stop;
    else stop = bin_ + "/" + stop;
    const std::string script = stop + "; rm -rf '" + dir_ + "'";
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      close(fds[1]);
      char c;
      while (read(fds[0], &c, 1) > 0) {
      }
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    watchdog_ = pid;
    watchdogPipe_ = fds[1];
  }

  std::string bin_;
  std::string dir_;
  bool running_ = false;
  pid_t watchdog_ = -1;
  int watchdogPipe_ = -1;
};

// Stops the shared server once every test of the program has run.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { PostgresCluster::Shared().Shutdown(); }
};
inline ::testing::Environment* const kPostgresEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// A test with a fresh database on the shared server in `url_`; skipped only when
// PostgreSQL's programs are not installed.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PostgresCluster::BinDir().empty())
      GTEST_SKIP() << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; "
                      "scripts/setup.sh installs it)";
    cluster().EnsureRunning();
    if (HasFailure()) return;
    url_ = cluster().CreateDatabase();
  }
  void TearDown() override { cluster().EnsureRunning(); }  // a test that stopped it restores it

  static PostgresCluster& cluster() { return PostgresCluster::Shared(); }
  std::string url_;
};

// The run ticket key the first server on the database made (its server_secrets table).
inline std::string PostgresTicketKey(const std::string& url) {
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, "SELECT value FROM server_secrets WHERE name = 'run_ticket_key'");
  std::string key = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(c);
  EXPECT_FALSE(key.empty()) << "no run ticket key in " << url;
  return key;
}

}  // namespace vs::testing
