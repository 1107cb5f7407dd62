// SlowProxy: a TCP relay on 127.0.0.1 (a port of the system's choosing) in front of the
// test's server, for one client: it holds the server's answers back for a while (a slow
// network), or closes new connections at once (a network that drops them). One thread
// serves every connection; it stops with the proxy.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace gametest {

class SlowProxy {
 public:
  explicit SlowProxy(int serverPort) : serverPort_(serverPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (Pipe& p : pipes_) Close(p);
    if (listen_ >= 0) ::close(listen_);
  }
  SlowProxy(const SlowProxy&) = delete;
  SlowProxy& operator=(const SlowProxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vaylo/"; }

  std::atomic<int> delayMs{0};  // how long each piece of an answer is held back
  std::atomic<bool> drop{false};  // new connections are closed at once

 private:
  using Clock = std::chrono::steady_clock;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  struct Pipe {
    int client = -1, server = -1;
    std::string toServer;
    std::deque<Chunk> toClient;
    bool serverDone = false;
  };

  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static void Close(Pipe& p) {
    if (p.client >= 0) ::close(p.client);
    if (p.server >= 0) ::close(p.server);
    p.client = p.server = -1;
  }

  void Accept() {
    const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    if (drop) {
      ::close(c);
      return;
    }
    // A blocking connect on loopback: refused at once when the server is down.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(serverPort_);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (s >= 0) ::close(s);
      ::close(c);
      return;
    }
    pipes_.push_back(Pipe{c, s, {}, {}, false});
  }

  // Moves what can move on one connection; false once it is over.
  bool Pump(Pipe& p, short clientEvents, short serverEvents) {
    char buf[16384];
    if (clientEvents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(p.client, buf, sizeof buf, 0);
      if (n <= 0) return false;
      p.toServer.append(buf, static_cast<std::size_t>(n));
    }
    if (!p.toServer.empty()) {
      const ssize_t n = ::send(p.server, p.toServer.data(), p.toServer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) return false;
      if (n > 0) p.toServer.erase(0, static_cast<std::size_t>(n));
    }
    if (!p.serverDone && (serverEvents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::recv(p.server, buf, sizeof buf, 0);
      if (n <= 0) p.serverDone = true;
      else p.toClient.push_back({Clock::now() + std::chrono::milliseconds(delayMs.load()), std::string(buf, static_cast<std::size_t>(n))});
    }
    while (!p.toClient.empty() && p.toClient.front().due <= Clock::now()) {
      std::string& b = p.toClient.front().bytes;
      const ssize_t n = ::send(p.client, b.data(), b.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) return false;
      if (n <= 0) break;
      b.erase(0, static_cast<std::size_t>(n));
      if (b.empty()) p.toClient.pop_front();
    }
    return !(p.serverDone && p.toClient.empty());
  }

  void Serve() {
    while (!stop_) {
      std::vector<pollfd> fds = {{listen_, POLLIN, 0}};
      for (const Pipe& p : pipes_) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, static_cast<short>(p.serverDone ? 0 : POLLIN), 0});
      }
      // Short waits: held answers fall due without any event.
      ::poll(fds.data(), fds.size(), 5);
      if (fds[0].revents & POLLIN) Accept();
      for (std::size_t i = 0; i < pipes_.size();) {
        const std::size_t at = 1 + 2 * i;
        const short ce = at < fds.size() ? fds[at].revents : 0;
        const short se = at + 1 < fds.size() ? fds[at + 1].revents : 0;
        if (Pump(pipes_[i], ce, se)) {
          ++i;
        } else {
          Close(pipes_[i]);
          pipes_.erase(pipes_.begin() + static_cast<std::ptrdiff_t>(i));
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(at), fds.begin() + static_cast<std::ptrdiff_t>(at + 2));
        }
      }
    }
  }

  int serverPort_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<Pipe> pipes_;  // the serving thread's
};

}  // namespace gametest
