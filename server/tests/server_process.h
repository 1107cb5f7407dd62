// Test helpers: a temporary folder, and the real vaylo-server started in it on 127.0.0.1
// with a port it picks itself. Every server started here stops with its object (and dies
// with the test process if that ends first).
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vs::test {

// The shared value the test servers expect (15 printable characters, like the game's).
inline constexpr const char* kRequestValue = "Test-Value-0815";

std::string SourceDir();
std::string ServerBinary();
// The game program (for the test that plays it against the server).
std::string GameBinary();

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct CommandResult {
  int exitCode = -1;  // -1: killed or timed out
  std::string output;  // standard output and error together
};

// Runs vaylo-server with `args` to its end (at most `timeoutMs`). `env` is added to the
// environment; VAYLO_REQUEST_VALUE is removed unless `env` sets it.
CommandResult RunServerCommand(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                               int timeoutMs = 10000);

class ServerProcess {
 public:
  // Starts the server with its data in `dir`/data, the request value from the environment,
  // rate limits off unless `args` set them, then `args`. Fails the test when it does not start.
  // `launcher` goes before the program (e.g. setpriv to run it as another user), and
  // `binary` replaces the built one (a copy that user can reach).
  explicit ServerProcess(const std::string& dir, std::vector<std::string> args = {},
                         std::vector<std::string> launcher = {}, std::string binary = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client Client() const;

  // Sends `signal` and waits (up to `timeoutMs`) for the exit; returns the exit code, or
  // -1 when the process died of a signal or had to be killed.
  int Stop(int signal = 15, int timeoutMs = 5000);
  // Everything the server wrote to standard output and error so far.
  std::string Output() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The form body the game sends: n, s and scr, URL-encoded, in that order.
std::string FormBody(const std::string& name, const std::string& score, const std::string& scr = kRequestValue);
std::string UrlEncode(const std::string& s);

// POSTs a submission; returns the status (0 on a network failure).
int PostScore(httplib::Client& client, const std::string& script, const std::string& name, long long score);
// GETs a path; returns the body, or "ERROR <status>".
std::string GetText(httplib::Client& client, const std::string& path);

}  // namespace vs::test
