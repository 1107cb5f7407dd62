// The real vaylo-server for the game-side tests of its game services: started on
// 127.0.0.1 with a port of its own choosing in a folder of the test's, killed at the end;
// a test may kill, stop, pause and start it again on its same data and port.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_paths.h"

namespace gametest {

// The real server on 127.0.0.1 with a port of its own choosing, in a folder of its own.
class Server {
 public:
  // `extra`: more flags, e.g. {"--link-code-seconds", "1"}.
  explicit Server(const std::filesystem::path& dir, const std::vector<std::string>& extra = {})
      : dir_(dir), extra_(extra) {
    std::filesystem::create_directories(dir);
    Launch();
  }
  ~Server() { Stop(); }
  // Killed at once (SIGKILL): answers under way are cut off.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Stopped as the operator stops it (SIGTERM): it finishes the answers under way.
  void Terminate() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a paused one too
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Paused (SIGSTOP) and resumed: every answer waits meanwhile, as on an overloaded host.
  void Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  bool running() const { return pid_ > 0; }
  // Started again on the same data and port; false when it did not come up.
  bool Restart() {
    Stop();
    return Launch();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vaylo/"; }
  int port() const { return port_; }

 private:
  // The first start takes a port of the system's choosing; later ones take that port again.
  bool Launch() {
    const std::string portFile = (dir_ / "port").string();
    std::error_code ec;
    std::filesystem::remove(portFile, ec);
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args = {gametest::ServerBinaryPath(), "--listen", listen, "--port-file", portFile,
                                     "--data-dir", (dir_ / "data").string(),
                                     "--accounts-request-rate", "0", "--log-level", "warn"};
    args.insert(args.end(), extra_.begin(), extra_.end());
    // Everything the child needs is made before the fork: a test may have threads running
    // (HTTP clients, proxies), and between fork and exec only plain system calls are safe.
    const int log = ::open((dir_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string value = "VAYLO_REQUEST_VALUE=Test-Value-0815";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("VAYLO_REQUEST_VALUE=", 0) != 0) env.push_back(*e);
    env.push_back(value.data());
    env.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      execve(argv[0], argv.data(), env.data());
      _exit(127);
    }
    if (log >= 0) ::close(log);
    int port = 0;
    for (int i = 0; i < 200 && port == 0; ++i) {
      std::ifstream in(portFile);
      if (!(in >> port)) port = 0;
      if (port == 0) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
    if (port_ == 0) port_ = port;
    return port != 0 && port == port_;
  }

  std::filesystem::path dir_;
  std::vector<std::string> extra_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Frame lengths that follow the wall clock (at least 1 ms, at most 0.1 s, resting a
// millisecond each), for tests that wait for the real server: the game's own time limits
// (a save gives up after 10 s) then count real seconds, as in the app, however fast the
// frames would otherwise run while the server is slow to answer.
class WallClockFrames {
 public:
  float Next() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto now = std::chrono::steady_clock::now();
    const float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    return dt < 0.001f ? 0.001f : dt > 0.1f ? 0.1f : dt;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace gametest
