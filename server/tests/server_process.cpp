// Starting and stopping vaylo-server for the tests.
#include "server/tests/server_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs the server binary as a child process and talks to it over HTTP. Spawn builds the arguments
// and environment and forks, and WaitFor polls for the exit; RunServerCommand uses them for
// one-shot runs and ServerProcess for a server that stays up. A ServerProcess learns its port from
// a file the server writes, and its output goes to a log that Output reads back. Its `pid_` is
// above 0 only while there is a child left to stop.
extern char** environ;

namespace vs::test {

namespace fs = std::filesystem;

std::string SourceDir() { return VAYLO_SOURCE_DIR; }
std::string ServerBinary() { return VAYLO_SERVER_BIN; }
std::string GameBinary() { return VAYLO_GAME_BIN; }

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vaylo-server-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer ending in a null byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters in a destructor.
  fs::remove_all(path_, ec);
}

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Forks and execs the server with its output in `logPath`; the child dies with us.
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& logPath, const std::vector<std::string>& launcher = {},
            const std::string& binary = {}) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    std::string key = s.substr(0, s.find('='));
    // Variables set by `env` are dropped here so that each appears once, with the new value. The
    // request value is dropped even when `env` lacks it, so the developer's own setting cannot
    // leak into a test.
    if (key == "VAYLO_REQUEST_VALUE" || env.count(key)) continue;
    envStrings.push_back(s);
  }
  for (auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<std::string> argv = launcher;
  argv.push_back(binary.empty() ? ServerBinary() : binary);
  argv.insert(argv.end(), args.begin(), args.end());

  // These arrays point into `argv` and `envStrings`, which must not change from here until the
  // exec.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envStrings) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after prctl. If it ended between fork and
    // prctl, the child already has another parent and leaves here.
    if (getppid() != parent) _exit(127);
    // Appending keeps the output of earlier servers started in the same folder.
    int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    // execve does not search PATH, so the first element, the launcher if there is one, must be a
    // path. It returns only on failure, and _exit then skips the exit handlers copied from the
    // test process.
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  return pid;
}

// Waits for `pid` up to `timeoutMs`; returns the exit code, -1 for a signal, -2 if still running.
int WaitFor(pid_t pid, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

CommandResult RunServerCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                               int timeoutMs) {
  TempDir tmp;
  std::string log = tmp / "output.log";
  pid_t pid = Spawn(args, env, log);
  CommandResult r;
  r.exitCode = WaitFor(pid, timeoutMs);
  if (r.exitCode == -2) {
    kill(pid, SIGKILL);
    // The second wait collects the killed child so that no zombie stays behind.
    WaitFor(pid, 5000);
    r.exitCode = -1;
  }
  r.output = ReadFile(log);
  return r;
}

ServerProcess::ServerProcess(const std::string& dir, std::vector<std::string> args, std::vector<std::string> launcher,
                             std::string binary)
    : dir_(dir) {
  std::string portFile = dir + "/port";
  std::error_code ec;
  // A port file left by an earlier server in this folder would be taken for the new one's.
  fs::remove(portFile, ec);
  std::vector<std::string> all = {"--listen",      "127.0.0.1:0", "--port-file",  portFile,
                                  "--data-dir",    dir + "/data", "--submit-rate", "0",
                                  "--read-rate",   "0",           "--log-level",  "info"};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = Spawn(all, {{"VAYLO_REQUEST_VALUE", kRequestValue}}, dir + "/server.log", launcher, binary);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(portFile)) {
      port_ = std::atoi(ReadFile(portFile).c_str());
      // The file can exist before its number is written; atoi then gives 0 and the loop looks
      // again.
      if (port_ > 0) return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has already collected the child, so the pid may be reused; clearing it keeps Stop
      // from signalling a stranger.
      pid_ = -1;
      ADD_FAILURE() << "vaylo-server ended at start-up:\n" << Output();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // `pid_` stays set here, so the destructor still stops the silent server.
  ADD_FAILURE() << "vaylo-server did not report its port:\n" << Output();
}

ServerProcess::~ServerProcess() { Stop(); }

httplib::Client ServerProcess::Client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(std::chrono::seconds(5));
  c.set_read_timeout(std::chrono::seconds(10));
  c.set_tcp_nodelay(true);
  return c;
}

int ServerProcess::Stop(int signal, int timeoutMs) {
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int code = WaitFor(pid_, timeoutMs);
  if (code == -2) {
    kill(pid_, SIGKILL);
    WaitFor(pid_, 5000);
    code = -1;
  }
  pid_ = -1;
  return code;
}

std::string ServerProcess::Output() const { return ReadFile(dir_ + "/server.log"); }

std::string UrlEncode(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 valid for isalnum and for indexing kHex: 0xC3 splits
  // into 12 and 3, giving "%C3".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FormBody(const std::string& name, const std::string& score, const std::string& scr) {
  return "n=" + UrlEncode(name) + "&s=" + UrlEncode(score) + "&scr=" + UrlEncode(scr);
}

int PostScore(httplib::Client& client, const std::string& script, const std::string& name, long long score) {
  auto res = client.Post(("/vaylo/" + script).c_str(), FormBody(name, std::to_string(score)),
                         "application/x-www-form-urlencoded");
  return res ? res->status : 0;
}

std::string GetText(httplib::Client& client, const std::string& path) {
  auto res = client.Get(path.c_str());
  // Failures come back as text starting with "ERROR", so callers can compare one string without
  // checking a status.
  if (!res) return "ERROR network";
  if (res->status != 200) return "ERROR " + std::to_string(res->status);
  return res->body;
}

}  // namespace vs::test
