// Connections on Boost.Asio: one event loop a thread, each connection living on one loop
// (so its state needs no lock), read with our parser into a fixed buffer and answered in
// one write. Requests are answered in the order they came on a connection, pipelined
// ones included; the next is read only once the answer before it has gone out.
#include "server/http/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace vs::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// The Date header, made once a second per thread.
std::string_view HttpDate() {
  // The view returned points into this thread's own buffer, so no lock is needed. A caller has to
  // copy the text before its next call here, as Serialize() does by appending it.
  thread_local std::time_t last = 0;
  thread_local char text[64];
  std::time_t now = std::time(nullptr);
  if (now != last) {
    last = now;
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  }
  return text;
}

// Bytes read and thrown away while a refused connection closes, so that the client sees
// the answer rather than a reset; and how long that may take.
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr auto kLingerTime = std::chrono::milliseconds(1000);

}  // namespace

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void CloseIfIdle() = 0;
};

struct Loop {
  asio::io_context ctx{1};
  std::unordered_set<SessionBase*> sessions;  // touched on this loop's thread only
};

struct HttpServer::Impl {
  // The pools are sized from the member `settings`, not from the moved-from `s`; that works
  // because `settings` is declared before them and so is initialised first. Thread counts below 1
  // become 1, so `loops` is not empty.
  Impl(ServerSettings s, Handler& h)
      : settings(std::move(s)),
        handler(h),
        workers(static_cast<std::size_t>(std::max(1, settings.workerThreads))),
        healthPool(2) {
    for (int i = 0; i < std::max(1, settings.ioThreads); ++i) loops.push_back(std::make_unique<Loop>());
  }

  ~Impl() {
    // The order matters. Pool tasks post to the loops, so the pools end first; acceptors and
    // signals are tied to a loop's context and must go before it. Destroying the loops drops the
    // handlers still queued, and with them sessions whose destructors use `open` and `perAddress`.
    workers.join();
    healthPool.join();
    listeners.clear();
    signals.reset();
    loops.clear();
  }

  struct Listener {
    explicit Listener(asio::io_context& ctx) : acceptor(ctx) {}
    tcp::acceptor acceptor;
    int id = 0;
    bool tls = false;
    std::optional<asio::steady_timer> retry;
  };

  void Accept(Listener& l);
  void Accepted(Listener& l, tcp::socket socket);
  template <class Stream>
  void StartSession(Loop& loop, Stream stream, std::string peer, int listener, bool counted);
  void RefuseConnection(Loop& loop, tcp::socket socket);
  bool TakeAddress(const std::string& peer);
  void ReleaseAddress(const std::string& peer);

  ServerSettings settings;
  Handler& handler;
  // Raised in Accept() and lowered by a session's destructor, or at once for a refused connection,
  // so it still counts a closed session whose last handler has not finished.
  std::atomic<int> open{0};
  std::atomic<bool> stopping{false};
  std::mutex addressMutex;
  std::unordered_map<std::string, int> perAddress;
  std::atomic<unsigned> next{0};
  std::mutex stopMutex;
  std::condition_variable stopWake;
  bool stopRequested = false;
  std::chrono::milliseconds grace{5000};

  asio::thread_pool workers;
  asio::thread_pool healthPool;
  std::optional<asio::ssl::context> tls;
  std::vector<std::unique_ptr<Loop>> loops;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::unique_ptr<asio::signal_set> signals;
};

namespace {

template <class Stream>
tcp::socket& Socket(Stream& s) {
  if constexpr (std::is_same_v<Stream, tcp::socket>)
    return s;
  else
    return s.next_layer();
}

// One client connection, going from Waiting through Answering and Writing back to Waiting, or on
// to Closing. Its asynchronous handlers hold shared pointers to it, so it lives while an operation
// is pending and is destroyed with the last of them. Stream, timer and buffer are used on the
// loop's thread; a pool thread uses `req_` and `res_` while the state is Answering.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(HttpServer::Impl& server, Loop& loop, Stream stream, std::string peer, int listener, bool counted)
      : server_(server),
        loop_(loop),
        stream_(std::move(stream)),
        timer_(loop.ctx),
        peer_(std::move(peer)),
        listener_(listener),
        counted_(counted) {
    const ParserLimits& p = server_.settings.limits.parser;
    in_.resize(p.headerBytes + p.bodyBytes + 4096);
  }

  ~Session() override {
    server_.open.fetch_sub(1, std::memory_order_relaxed);
    if (counted_) server_.ReleaseAddress(peer_);
  }

  void Start() {
    // This has to run on the loop's thread, as the set has no lock. It cannot move into the
    // constructor either, because shared_from_this() needs an object that is already owned.
    loop_.sessions.insert(this);
    registered_ = true;
    if constexpr (std::is_same_v<Stream, tcp::socket>) {
      NextRequest();
    } else {
      // The handshake gets the same time as reading a request. No parser exists yet, so TimedOut()
      // closes without an answer.
      Arm(Clock::now() + server_.settings.limits.readTime);
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (ec) return self->Close();
        self->NextRequest();
      });
    }
  }

  void CloseIfIdle() override {
    // A request that has begun, in the parser or still in the buffer, is left to finish; Write()
    // then sees `stopping` and ends the connection after its answer.
    if (state_ == State::Waiting && !(parser_ && parser_->started()) && inStart_ == inEnd_) Close();
  }

 private:
  enum class State { Waiting, Answering, Writing, Closing };

  void Arm(Clock::time_point deadline) {
    // A new expiry cancels the wait before it, but a handler already queued still arrives without
    // an error. Comparing the expiry with the clock makes such a handler do nothing when the
    // deadline has been moved on.
    timer_.expires_at(deadline);
    timer_.async_wait([self = this->shared_from_this()](error_code ec) {
      if (ec || self->closed_ || self->timer_.expiry() > Clock::now()) return;
      self->TimedOut();
    });
  }

  void TimedOut() {
    if (state_ == State::Waiting && parser_ && parser_->started()) return Refuse(408);
    Close();
  }

  // Starts on the next request: from bytes already here (pipelined) or from the socket.
  void NextRequest() {
    if (server_.stopping.load(std::memory_order_relaxed) && inStart_ == inEnd_) return Close();
    state_ = State::Waiting;
    parser_.emplace(server_.settings.limits.parser);
    sentContinue_ = false;
    if (inStart_ < inEnd_) {
      // Pipelined bytes mean the request has begun, so the read time applies instead of the idle
      // time. The timer is armed after Parse(), since a whole request has no more reading to
      // limit.
      readDeadline_ = Clock::now() + server_.settings.limits.readTime;
      if (Parse()) return;
      Arm(readDeadline_);
    } else {
      Arm(Clock::now() + server_.settings.limits.idleTime);
    }
    Read();
  }

  void Read() {
    // Moves the unread bytes to the front so that the free space is one piece at the end. With 300
    // bytes in and 180 used by the first request, the other 120 move to offset 0 and `inEnd_`
    // becomes 120.
    if (inStart_ > 0) {
      std::memmove(in_.data(), in_.data() + inStart_, inEnd_ - inStart_);
      inEnd_ -= inStart_;
      inStart_ = 0;
    }
    // The parser wants more but there is no room; a read into an empty buffer would complete at
    // once with 0 bytes, again and again.
    if (inEnd_ == in_.size()) return Refuse(431);
    stream_.async_read_some(asio::buffer(in_.data() + inEnd_, in_.size() - inEnd_),
                            [self = this->shared_from_this()](error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(error_code ec, std::size_t n) {
    if (ec || closed_) return Close();
    // A read still under way when the request timed out: its bytes are not wanted.
    if (state_ != State::Waiting) return;
    if (!parser_->started()) {
      // Once the parser has started, later reads do not move this deadline, so a client that sends
      // a few bytes at a time still has to finish the request within the read time.
      readDeadline_ = Clock::now() + server_.settings.limits.readTime;
      Arm(readDeadline_);
    }
    inEnd_ += n;
    if (Parse()) return;
    if (parser_->expectsContinue() && !sentContinue_) {
      // The client may hold its body back until it gets this, so the next read starts after it is
      // written. The flag limits it to one a request, and NextRequest() resets it.
      sentContinue_ = true;
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                        [self = this->shared_from_this()](error_code e, std::size_t) {
                          if (e) return self->Close();
                          self->Read();
                        });
      return;
    }
    Read();
  }

  // Feeds the parser; true when it took over (a whole request or a refusal).
  bool Parse() {
    // `used` can be less than what was offered; the rest belongs to the next pipelined request and
    // stays in the buffer. After true the caller must not start a read, because an answer is under
    // way.
    std::size_t used = 0;
    RequestParser::State s = parser_->Feed(std::string_view(in_.data() + inStart_, inEnd_ - inStart_), used);
    inStart_ += used;
    if (s == RequestParser::State::NeedMore) return false;
    if (s == RequestParser::State::Refused) {
      Refuse(parser_->refusal());
      return true;
    }
    Dispatch();
    return true;
  }

  void Dispatch() {
    timer_.cancel();
    state_ = State::Answering;
    req_ = std::move(parser_->request());
    req_.peer = peer_;
    req_.listener = listener_;
    res_ = Response{};
    whole_ = Clock::now();
    Lane lane;
    try {
      // This runs on the I/O thread, so slow work here holds up the loop's other connections. An
      // exception that escaped from the loop's thread would end the process, hence the catch.
      lane = server_.handler.AnswerAtOnce(req_, res_);
    } catch (const std::exception&) {
      res_ = Response{};
      res_.status = 500;
      res_.body = "internal error\n";
      lane = Lane::Done;
    }
    if (lane == Lane::Done) return Write();
    auto& pool = lane == Lane::Health ? server_.healthPool : server_.workers;
    // `self` keeps the session alive while the pool works, even if the connection closes
    // meanwhile. The answer is posted back to the loop because Write() uses the stream and the
    // timer, which belong to that thread.
    asio::post(pool, [self = this->shared_from_this()] {
      try {
        self->server_.handler.Answer(self->req_, self->res_);
      } catch (const std::exception&) {
        self->res_ = Response{};
        self->res_.status = 500;
        self->res_.body = "internal error\n";
      }
      asio::post(self->loop_.ctx, [self] { self->Write(); });
    });
  }

  void Refuse(int status) {
    // Leaving Waiting makes OnRead() ignore bytes from a read still pending after a 408. Setting
    // `close` leads Write() to Linger() instead of another request.
    state_ = State::Answering;
    req_ = parser_ ? std::move(parser_->request()) : Request{};
    req_.peer = peer_;
    req_.listener = listener_;
    res_ = Response{};
    res_.status = status;
    res_.close = true;
    whole_ = Clock::now();
    server_.handler.Refused(req_, res_);
    Write();
  }

  void Write() {
    // An answer from a pool can arrive after the session has been closed.
    if (closed_) return;
    state_ = State::Writing;
    // Decided once and stored, because the Connection header sent and the step taken after the
    // write have to agree even if `stopping` changes in between.
    keepAlive_ = req_.keepAlive && !res_.close && !server_.stopping.load(std::memory_order_relaxed);
    Serialize(res_, req_.method == "HEAD", keepAlive_, HttpDate(), out_);
    Arm(Clock::now() + server_.settings.limits.writeTime);
    // The buffer must stay valid until the write completes, so `out_` is a member. Finished()
    // comes before NextRequest(), which may already replace `req_` and `res_` for a pipelined
    // request.
    asio::async_write(stream_, asio::buffer(out_), [self = this->shared_from_this()](error_code ec, std::size_t) {
      double seconds = std::chrono::duration<double>(Clock::now() - self->whole_).count();
      self->server_.handler.Finished(self->req_, self->res_, seconds);
      if (ec) return self->Close();
      if (!self->keepAlive_) return self->Linger();
      self->NextRequest();
    });
  }

  // Ends our side and reads what the client still sends for a moment, so the answer is
  // not lost to a reset.
  void Linger() {
    state_ = State::Closing;
    error_code ec;
    Socket(stream_).shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    Arm(Clock::now() + kLingerTime);
    inStart_ = inEnd_ = 0;
    Discard();
  }

  void Discard() {
    // Reads the TCP socket even under TLS, since bytes that are thrown away need no decrypting.
    // The read that takes the total past 65536 closes the connection, as does the timer armed in
    // Linger().
    Socket(stream_).async_read_some(asio::buffer(in_), [self = this->shared_from_this()](error_code ec, std::size_t n) {
      self->discarded_ += n;
      if (ec || self->closed_ || self->discarded_ > kLingerBytes) return self->Close();
      self->Discard();
    });
  }

  void Close() {
    // Cancelled operations come back with errors that can lead here again, so a second call does
    // nothing. Leaving the set keeps Run() from finding a dangling pointer; cancelling the timer
    // and closing the socket let pending handlers end and release the session.
    if (closed_) return;
    closed_ = true;
    state_ = State::Closing;
    if (registered_) loop_.sessions.erase(this);
    timer_.cancel();
    error_code ec;
    Socket(stream_).shutdown(tcp::socket::shutdown_both, ec);
    Socket(stream_).close(ec);
  }

  HttpServer::Impl& server_;
  Loop& loop_;
  Stream stream_;
  asio::steady_timer timer_;
  std::string peer_;
  int listener_;
  bool counted_;
  bool registered_ = false;
  bool closed_ = false;
  bool keepAlive_ = true;
  bool sentContinue_ = false;
  State state_ = State::Waiting;
  std::vector<char> in_;
  std::size_t inStart_ = 0, inEnd_ = 0;
  std::size_t discarded_ = 0;
  std::optional<RequestParser> parser_;
  Clock::time_point readDeadline_;
  Clock::time_point whole_;
  Request req_;
  Response res_;
  std::string out_;
};

}  // namespace

bool HttpServer::Impl::TakeAddress(const std::string& peer) {
  std::lock_guard lock(addressMutex);
  // A new address starts at 0. With a limit of 256, the 256th connection finds 255 and passes, and
  // the 257th is turned away. The erase covers a limit of 0 or less, where the new entry would
  // stay behind.
  int& n = perAddress[peer];
  if (n >= settings.limits.connectionsPerAddress) {
    if (n == 0) perAddress.erase(peer);
    return false;
  }
  ++n;
  return true;
}

void HttpServer::Impl::ReleaseAddress(const std::string& peer) {
  std::lock_guard lock(addressMutex);
  auto it = perAddress.find(peer);
  // Dropping the entry at 0 keeps the map to addresses that have connections open.
  if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

template <class Stream>
void HttpServer::Impl::StartSession(Loop& loop, Stream stream, std::string peer, int listener, bool counted) {
  auto s = std::make_shared<Session<Stream>>(*this, loop, std::move(stream), std::move(peer), listener, counted);
  s->Start();
}

namespace {

// A connection beyond the limits: a short 503, then our side closed and what the client
// still sends read and dropped for a moment, so the answer is not lost to a reset.
class RefusedConnection : public std::enable_shared_from_this<RefusedConnection> {
 public:
  RefusedConnection(tcp::socket socket, std::string text)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), text_(std::move(text)) {}

  void Start() {
    asio::async_write(socket_, asio::buffer(text_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->socket_.shutdown(tcp::socket::shutdown_send, ec);
      self->timer_.expires_after(kLingerTime);
      self->timer_.async_wait([self](error_code e) {
        if (!e) self->Close();
      });
      self->Drain();
    });
  }

 private:
  void Drain() {
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kLingerBytes) return self->Close();
      self->Drain();
    });
  }
  void Close() {
    error_code ec;
    // Cancelling the timer releases the shared pointer in its handler; otherwise the object would
    // stay until the linger time is over.
    timer_.cancel();
    socket_.close(ec);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string text_;
  char buf_[4096];
  std::size_t drained_ = 0;
};

}  // namespace

// Plain HTTP only: on a TLS port the bytes would mean nothing to the client, which is
// just closed.
void HttpServer::Impl::RefuseConnection(Loop& loop, tcp::socket socket) {
  Response res;
  res.status = 503;
  res.contentType = "text/plain; charset=utf-8";
  res.body = "too many connections; try again\n";
  res.Set("Retry-After", "1");
  std::string text;
  Serialize(res, false, false, HttpDate(), text);
  asio::post(loop.ctx, [s = std::make_shared<tcp::socket>(std::move(socket)), text = std::move(text)]() mutable {
    std::make_shared<RefusedConnection>(std::move(*s), std::move(text))->Start();
  });
}

void HttpServer::Impl::Accept(Listener& l) {
  // Connections go round the loops in turn: with two loops, to 0, 1, 0 and so on. The counter is
  // unsigned, so it may wrap.
  Loop& loop = *loops[next.fetch_add(1, std::memory_order_relaxed) % loops.size()];
  // The new socket is tied to the chosen loop, but this handler runs on the acceptor's loop, the
  // first one. That is why sessions and refusals are posted to `loop` instead of being started
  // directly.
  l.acceptor.async_accept(loop.ctx, [this, &l, &loop](error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || stopping.load()) return;
    if (ec) {
      // Out of file descriptors or a transient failure: try again shortly.
      if (!l.retry) l.retry.emplace(l.acceptor.get_executor());
      // Retrying at once would probably meet the same error and keep the loop spinning.
      l.retry->expires_after(std::chrono::milliseconds(50));
      l.retry->async_wait([this, &l](error_code e) {
        if (!e && !stopping.load()) Accept(l);
      });
      return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    std::string peer;
    auto remote = socket.remote_endpoint(ec);
    if (!ec) {
      auto a = remote.address();
      // A listener for both families reports IPv4 clients as mapped IPv6 addresses. Turning them
      // back gives a client one key for its count and lets `unlimitedPeer` compare the plain form.
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
      peer = a.to_string();
    }
    bool unlimited = settings.unlimitedPeer && settings.unlimitedPeer(peer);
    // Counted before the check: with a limit of 4096, the 4096th connection stays and the 4097th
    // is refused. Peers exempt from the per-address limit are still held to this one.
    int now = open.fetch_add(1, std::memory_order_relaxed) + 1;
    bool counted = false;
    bool refuse = now > settings.limits.connections;
    if (!refuse && !unlimited) {
      counted = TakeAddress(peer);
      refuse = !counted;
    }
    if (refuse) {
      // No session exists whose destructor could do this. `counted` is false whenever `refuse` is
      // true, so no place has to be given back for the address.
      open.fetch_sub(1, std::memory_order_relaxed);
      if (l.tls) {
        socket.close(ec);
      } else {
        RefuseConnection(loop, std::move(socket));
      }
    } else if (l.tls) {
      asio::post(loop.ctx, [this, &loop, s = std::make_shared<tcp::socket>(std::move(socket)), peer, id = l.id,
                            counted]() mutable {
        StartSession(loop, asio::ssl::stream<tcp::socket>(std::move(*s), *tls), std::move(peer), id, counted);
      });
    } else {
      asio::post(loop.ctx, [this, &loop, s = std::make_shared<tcp::socket>(std::move(socket)), peer, id = l.id,
                            counted]() mutable { StartSession(loop, std::move(*s), std::move(peer), id, counted); });
    }
    Accept(l);
  });
}

namespace {

void LoadTls(asio::ssl::context& tls, const std::string& cert, const std::string& key) {
  try {
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                    asio::ssl::context::single_dh_use);
    tls.use_certificate_chain_file(cert);
    tls.use_private_key_file(key, asio::ssl::context::pem);
    if (SSL_CTX_check_private_key(tls.native_handle()) != 1)
      throw std::runtime_error("the key does not belong to the certificate");
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot use the TLS certificate " + cert + " with the key " + key + ": " + e.what());
  }
}

}  // namespace

void CheckTlsFiles(const std::string& cert, const std::string& key) {
  asio::ssl::context tls(asio::ssl::context::tls_server);
  LoadTls(tls, cert, key);
}

HttpServer::HttpServer(ServerSettings settings, Handler& handler)
    : impl_(std::make_unique<Impl>(std::move(settings), handler)) {
  // Read from `impl_`, because the parameter has been moved from by now.
  const ServerSettings& s = impl_->settings;
  if (!s.tlsCert.empty()) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    LoadTls(*impl_->tls, s.tlsCert, s.tlsKey);
  }
}

HttpServer::~HttpServer() = default;

int HttpServer::Listen(const std::string& host, int port, int listener, bool tls) {
  auto l = std::make_unique<Impl::Listener>(impl_->loops[0]->ctx);
  l->id = listener;
  l->tls = tls && impl_->tls;
  std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  error_code ec;
  tcp::endpoint endpoint;
  auto address = asio::ip::make_address(host, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(impl_->loops[0]->ctx);
    auto found = resolver.resolve(host, std::to_string(port), ec);
    if (ec || found.empty()) throw std::runtime_error("cannot listen on " + where + ": no such address");
    endpoint = *found.begin();
  }
  // Holds `ec` by reference, so it reports the error left by the latest step.
  auto fail = [&](const char* step) {
    throw std::runtime_error("cannot listen on " + where + ": " + step + ": " + ec.message());
  };
  l->acceptor.open(endpoint.protocol(), ec);
  if (ec) fail("socket");
  // Restarting while old connections linger in TIME_WAIT is fine; another live socket on
  // the port is not, unless sharing it was asked for.
  l->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (impl_->settings.reusePort) {
    int one = 1;
    if (setsockopt(l->acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
      ec = error_code(errno, boost::system::system_category());
      fail("SO_REUSEPORT");
    }
  }
  l->acceptor.bind(endpoint, ec);
  if (ec == boost::system::errc::address_in_use)
    throw std::runtime_error("cannot listen on " + where +
                             ": the port is in use by another program (is another vaylo-server running?)");
  if (ec) fail("bind");
  // A burst of new connections (players, or a balancer opening its pool) waits in a
  // long queue instead of being dropped.
  l->acceptor.listen(1024, ec);
  if (ec) fail("listen");
  // Asked of the socket, since port 0 lets the system choose. Listen() has to come before Run(),
  // which starts accepting on the listeners it finds. They are held by pointer, so references in
  // accept handlers stay valid as the vector grows.
  int bound = l->acceptor.local_endpoint(ec).port();
  impl_->listeners.push_back(std::move(l));
  return bound;
}

void HttpServer::Run(std::function<bool(int)> onSignal) {
  Impl& s = *impl_;
  s.signals = std::make_unique<asio::signal_set>(s.loops[0]->ctx, SIGTERM, SIGINT, SIGHUP);
  std::function<void()> waitSignal;
  // Takes one signal and then waits again, unless `onSignal` asks to stop. The handlers refer to
  // this local function object, so Run() must join the loops' threads before it returns.
  waitSignal = [this, &s, &waitSignal, onSignal] {
    s.signals->async_wait([this, &waitSignal, onSignal](error_code ec, int sig) {
      if (ec) return;
      if (onSignal && onSignal(sig)) {
        Stop();
        return;
      }
      waitSignal();
    });
  };
  waitSignal();
  for (auto& l : s.listeners) s.Accept(*l);

  std::vector<std::thread> threads;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // run() returns when a context has no work; the guards keep loops without connections going
  // until shutdown.
  for (auto& loop : s.loops) guards.push_back(asio::make_work_guard(loop->ctx));
  for (auto& loop : s.loops) threads.emplace_back([&ctx = loop->ctx] { ctx.run(); });

  std::unique_lock lock(s.stopMutex);
  s.stopWake.wait(lock, [&] { return s.stopRequested; });
  auto deadline = Clock::now() + s.grace;
  lock.unlock();

  asio::post(s.loops[0]->ctx, [&s] {
    error_code ec;
    for (auto& l : s.listeners) l->acceptor.close(ec);
    if (s.signals) s.signals->cancel(ec);
  });
  for (auto& loop : s.loops)
    asio::post(loop->ctx, [l = loop.get()] {
      // Walks a copy, because CloseIfIdle() can erase the session from the set.
      std::vector<SessionBase*> idle(l->sessions.begin(), l->sessions.end());
      for (SessionBase* session : idle) session->CloseIfIdle();
    });
  while (s.open.load() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  guards.clear();
  for (auto& loop : s.loops) loop->ctx.stop();
  for (auto& t : threads) t.join();
  s.workers.join();
  s.healthPool.join();
}

void HttpServer::Stop(std::chrono::milliseconds grace) {
  Impl& s = *impl_;
  // Set before Run() is woken, so sessions already stop keeping connections alive. A later call
  // changes nothing: the first grace time stands. Nothing here waits for connections, so the
  // signal handler can call it on an I/O thread.
  s.stopping.store(true);
  std::lock_guard lock(s.stopMutex);
  if (s.stopRequested) return;
  s.stopRequested = true;
  s.grace = grace;
  s.stopWake.notify_all();
}

int HttpServer::openConnections() const { return impl_->open.load(); }

}  // namespace vs::http
