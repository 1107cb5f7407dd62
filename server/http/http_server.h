// The server's HTTP/1.1 layer: Boost.Asio and Beast's parser on a fixed number of I/O
// threads (each with its own event loop; no thread per connection), with limits on
// every connection, optional TLS, and a pool of worker threads for the answers that wait
// on the database. It knows nothing of the boards: a Handler answers.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/http/message.h"
#include "server/http/request_parser.h"

namespace vs::http {

// Where an answer is made: at once on the connection's I/O thread (from memory), on the
// worker pool (it may wait on the database), or on the small pool of its own kept for
// health checks, so that a stalled database cannot queue them behind everything else.
enum class Lane { Done, Workers, Health };

class Handler {
 public:
  virtual ~Handler() = default;
  // Answers when that needs nothing slow and returns Lane::Done; otherwise leaves `res`
  // alone and returns the lane on which Answer() is to be called.
  virtual Lane AnswerAtOnce(const Request& req, Response& res) = 0;
  virtual void Answer(const Request& req, Response& res) = 0;
  // Called once the answer has been written (or the connection failed while writing it);
  // `seconds` since the request was whole.
  virtual void Finished(const Request& req, const Response& res, double seconds) = 0;
  // A request that could not be read: the answer to send (status already set) before closing.
  virtual void Refused(const Request& partial, Response& res) = 0;
};

struct ServerLimits {
  ParserLimits parser;
  std::chrono::milliseconds readTime{5000};  // from the first byte of a request to its end
  std::chrono::milliseconds idleTime{5000};  // between requests on a kept-alive connection
  std::chrono::milliseconds writeTime{5000};
  int connectionsPerAddress = 256;
  int connections = 4096;
};

struct ServerSettings {
  ServerLimits limits;
  int ioThreads = 2;
  int workerThreads = 32;
  std::string tlsCert, tlsKey;  // both empty: plain HTTP
  bool reusePort = false;       // let other processes listen on the same port
  // Peers that may open any number of connections (trusted proxies); matched exactly.
  std::function<bool(const std::string& peer)> unlimitedPeer;
};

// Loads the certificate chain and key as HttpServer will; throws std::runtime_error
// saying what is wrong (so that a bad file stops the start before anything is opened).
void CheckTlsFiles(const std::string& cert, const std::string& key);

class HttpServer {
 public:
  // Throws std::runtime_error with a clear message when the TLS files cannot be used.
  HttpServer(ServerSettings settings, Handler& handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens on host:port (port 0: the system picks one) and returns the port.
  // TLS applies when `tls` is true. Throws std::runtime_error (address taken, not an
  // address, no permission) naming the address.
  int Listen(const std::string& host, int port, int listener, bool tls);

  // Serves until Stop(); `onSignal` is called on an I/O thread for SIGHUP, SIGTERM and
  // SIGINT (return true to stop). Returns once every connection is closed or the grace
  // time after Stop() is over.
  void Run(std::function<bool(int signal)> onSignal);
  // Stops accepting, closes idle connections and lets answers under way finish (up to
  // `grace`). Safe from any thread.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));

  // Connections open just now (for tests and metrics).
  int openConnections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vs::http
