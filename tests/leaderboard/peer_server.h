// A small leaderboard peer for tests: an HTTP server on 127.0.0.1 (a free port) that
// answers each script path as the test crafted it and records the submissions it gets;
// and two listeners that misbehave at the socket level (one never answers, one port is
// closed). Everything stops when the object goes away.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peertest {

// How the peer answers one path.
struct Answer {
  enum class How {
    Text,         // status and body as given
    Redirect,     // 302 to `body`
    CutMidBody,   // promises 100 bytes, sends 10, closes
    HugeSized,    // 10 MB with its length announced
    HugeChunked,  // 10 MB in chunks, no length announced
  };
  How how = How::Text;
  int status = 200;
  std::string body;
  int delayMs = 0;  // waits this long before answering
};

struct Submission {
  std::string path;
  std::string rawBody;  // as sent, for the order of the fields
  std::string n, s, scr;
  std::string r;  // a replay's bytes in base64 (SubmitReplay.php)
};

class PeerServer {
 public:
  PeerServer() {
    server_.set_tcp_nodelay(true);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    server_.Get(R"(/vaylo/.*)", handle);
    server_.Post(R"(/vaylo/.*)", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PeerServer() {
    server_.stop();
    thread_.join();
  }
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vaylo/"; }

  void Set(const std::string& script, Answer a) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[script] = std::move(a);
  }
  void SetText(const std::string& script, const std::string& body, int status = 200) {
    Set(script, Answer{Answer::How::Text, status, body});
  }
  std::vector<Submission> submissions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return submissions_;
  }
  int requests(const std::string& script) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counts_.find(script);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    const std::string script = req.path.substr(std::string("/vaylo/").size());
    Answer a;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counts_[script];
      // A run ticket is asked for ahead of every run: counted, but no submission.
      if (req.method == "POST" && script != "RunTicket.php")
        submissions_.push_back({script, req.body, req.get_param_value("n"), req.get_param_value("s"),
                                req.get_param_value("scr"), req.get_param_value("r")});
      auto it = answers_.find(script);
      if (it == answers_.end()) {
        res.status = 404;
        return;
      }
      a = it->second;
    }
    if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
    switch (a.how) {
      case Answer::How::Text:
        res.status = a.status;
        res.set_content(a.body, "text/plain; charset=utf-8");
        break;
      case Answer::How::Redirect:
        res.set_redirect(a.body);
        res.set_content("moved", "text/plain");
        break;
      case Answer::How::CutMidBody:
        res.set_content_provider(100, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset == 0) sink.write("Alice|1200", 10);
          return offset == 0;  // then give up: the connection closes short of 100 bytes
        });
        break;
      case Answer::How::HugeSized:
      case Answer::How::HugeChunked: {
        constexpr size_t kTotal = 10 * 1024 * 1024;
        auto chunk = std::make_shared<std::string>(64 * 1024, 'a');
        if (a.how == Answer::How::HugeSized) {
          res.set_content_provider(kTotal, "text/plain", [chunk](size_t offset, size_t, httplib::DataSink& sink) {
            return sink.write(chunk->data(), std::min(chunk->size(), kTotal - offset));
          });
        } else {
          res.set_chunked_content_provider("text/plain", [chunk](size_t offset, httplib::DataSink& sink) {
            if (offset >= kTotal) {
              sink.done();
              return true;
            }
            return sink.write(chunk->data(), chunk->size());
          });
        }
        break;
      }
    }
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> counts_;
  std::vector<Submission> submissions_;
};

// A socket that listens on 127.0.0.1 and never accepts: connections complete in the
// kernel's backlog and then hear nothing, like a hung server.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vaylo/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The address of a port nobody listens on (bound, read back, closed again).
inline std::string ClosedPortBase() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/vaylo/";
}

}  // namespace peertest
