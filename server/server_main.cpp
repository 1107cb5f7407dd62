// Start-up (settings, word list, database, listening socket), graceful stop on SIGTERM or
// SIGINT, and the moderation commands.
#include "server/server_main.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <spdlog/async.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "server/boards_server.h"
#include "server/listen_backlog.h"
#include "server/server_options.h"
#include "server/store/store.h"

namespace vs {

namespace {

namespace fs = std::filesystem;

// New connections that may wait to be accepted: a burst of players' requests, or a
// balancer opening its pool, is queued rather than dropped.
constexpr int kListenBacklog = 1024;

std::shared_ptr<spdlog::logger> MakeAccessLog(const ServerOptions& o) {
  // One worker thread writes the lines in the order they were queued; the queue holds 8192 of
  // them.
  spdlog::init_thread_pool(8192, 1);
  spdlog::sink_ptr sink;
  if (o.accessLog.empty()) {
    sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  } else {
    sink = std::make_shared<spdlog::sinks::daily_file_sink_mt>(o.accessLog, 0, 0, false,
                                                               static_cast<std::uint16_t>(o.accessLogDays));
  }
  // With the block policy a request waits when the queue is full, so lines are delayed rather than
  // lost.
  auto log = std::make_shared<spdlog::async_logger>("access", sink, spdlog::thread_pool(),
                                                    spdlog::async_overflow_policy::block);
  log->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %v", spdlog::pattern_time_type::utc);
  log->set_level(spdlog::level::from_str(o.logLevel));
  // Every line at info level or above is flushed at once, so the log can be followed live.
  log->flush_on(spdlog::level::info);
  return log;
}

// Runs one moderation command straight on the database, without opening a port. Any action other
// than "ban" is treated as a removal. The exit code is 0 on success and 1 when the store throws or
// a removal finds nothing.
int RunAdmin(const ServerOptions& o) {
  std::unique_ptr<Store> store;
  try {
    store = OpenStore(o.database, o.dataDir);
    if (o.adminAction == "ban") {
      int removed = store->Ban(o.adminName);
      // A ban succeeds even when it removes no entry, since the name may be banned before it
      // appears on a board.
      std::cout << "banned \"" << o.adminName << "\"; removed " << removed << " entr" << (removed == 1 ? "y" : "ies")
                << "\n";
      return 0;
    }
    int removed = 0;
    for (Board b : kBoards) {
      // An empty adminBoard means every board; otherwise only the board with that name is touched.
      if (!o.adminBoard.empty() && o.adminBoard != BoardName(b)) continue;
      if (store->Remove(b, o.adminName)) {
        std::cout << "removed \"" << o.adminName << "\" from the " << BoardName(b) << " board\n";
        ++removed;
      }
    }
    if (removed == 0) {
      std::cout << "\"" << o.adminName << "\" is not on " << (o.adminBoard.empty() ? "any board" : "that board")
                << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: " << e.what() << "\n";
    return 1;
  }
}

// Writes to a temporary file beside the target and renames it over the target, so a script waiting
// for the file never reads a half-written port. The inner block closes the stream before the
// rename, and the flush is checked because a full disk may show only there.
bool WritePortFile(const std::string& path, int port) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << port << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

// Checks the settings first, then opens the store, binds the socket and serves until a signal
// arrives or the server ends by itself. Returns 2 for settings it refuses, 1 when the database,
// certificate, socket or port file fails, and 0 after a requested stop.
int RunServer(const ServerOptions& o) {
  spdlog::set_level(spdlog::level::from_str(o.logLevel));
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ vaylo-server %l: %v", spdlog::pattern_time_type::utc);

  std::string requestValue;
  BannedWords banned;
  std::vector<Network> proxies;
  auto listen = ParseListen(o.listen);
  try {
    if (!listen) throw std::runtime_error("--listen needs HOST:PORT or [V6]:PORT, got \"" + o.listen + "\"");
    // The two differ in emptiness exactly when one of them is missing.
    if (o.tlsCert.empty() != o.tlsKey.empty()) throw std::runtime_error("--tls-cert and --tls-key go together");
    requestValue = LoadRequestValue(o);
    banned = BannedWords::Load(o.bannedWords);
    for (const std::string& p : o.trustedProxies) {
      auto n = ParseNetwork(p);
      if (!n) throw std::runtime_error("--trusted-proxy: not an address or network: " + p);
      proxies.push_back(*n);
    }
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: refusing to start: " << e.what() << "\n";
    return 2;
  }

  std::unique_ptr<Store> store;
  try {
    store = OpenStore(o.database, o.dataDir);
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: " << e.what() << "\n";
    return 1;
  }

  // SIGTERM and SIGINT are taken by one thread only, which stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // A new thread inherits the mask of the thread that creates it, so this comes before the logging
  // thread, the stopper and the workers are started. Blocking is also what lets sigwait() receive
  // the signals instead of their default action ending the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
  // process; now the write just fails.
  signal(SIGPIPE, SIG_IGN);

  auto accessLog = MakeAccessLog(o);
  ScoreCeilings ceilings{o.scoreCeiling, o.levelCeiling};
  BoardsServer boards(o, *store, SubmissionRules(requestValue, std::move(banned), ceilings),
                      AddressResolver(std::move(proxies)), accessLog);
  store->OnExternalChange([&boards](Board b) { boards.Invalidate(b); });

  std::unique_ptr<httplib::Server> server;
  if (!o.tlsCert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
    // httplib reports an unusable certificate or key through is_valid(), not by throwing.
    if (!tls->is_valid()) {
      std::cerr << "vaylo-server: cannot use the TLS certificate " << o.tlsCert << " with the key " << o.tlsKey
                << "\n";
      return 1;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  int threads = o.threads;
  // httplib calls this once it starts listening and takes ownership of the pool. A worker stays
  // with its connection while that is kept alive, so the thread count also limits how many
  // connections are served at once.
  server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  server->set_tcp_nodelay(true);
  server->set_payload_max_length(kMaxSubmissionBytes);
  server->set_read_timeout(std::chrono::milliseconds(o.readTimeoutMs));
  server->set_write_timeout(std::chrono::seconds(5));
  server->set_keep_alive_timeout(o.keepAliveSeconds);
  server->set_keep_alive_max_count(1000);
  server->set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  boards.Install(*server);

  int port = listen->port;
  // Port 0 lets the system choose a free port. Both ways of binding report failure as port 0,
  // which the check below handles.
  if (port == 0) {
    port = server->bind_to_any_port(listen->host);
    if (port < 0) port = 0;
  } else if (!server->bind_to_port(listen->host, port)) {
    port = 0;
  }
  if (port <= 0) {
    std::cerr << "vaylo-server: cannot listen on " << o.listen << "\n";
    return 1;
  }
  // Needs the bound socket, because it looks for one already listening on this port. Failing here
  // only shortens the queue, so the server carries on.
  if (RaiseListenBacklog(port, kListenBacklog) == 0) spdlog::warn("the queue of new connections stays short");
  // Written after binding, so it holds the real port even when 0 was asked for. A client that
  // connects at once waits in the queue until listen_after_bind() accepts it.
  if (!o.portFile.empty() && !WritePortFile(o.portFile, port)) {
    std::cerr << "vaylo-server: cannot write the port file " << o.portFile << "\n";
    return 1;
  }
  spdlog::info("listening on {}:{} ({}), base path {}, {} database", listen->host, port,
               o.tlsCert.empty() ? "http" : "https", NormaliseBasePath(o.basePath), store->EngineName());

  // Set by whichever comes first, the signal or the server ending by itself; exchange() tells each
  // side whether the other was there before it.
  std::atomic<bool> stopping{false};
  std::thread stopper([&server, &stopping, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (stopping.exchange(true)) return;
    spdlog::info("stopping (signal {})", sig);
    server->stop();
  });
  bool ok = server->listen_after_bind();
  // If the stopper had already set the flag, the end was asked for and counts as success, whatever
  // listen_after_bind() returned.
  if (stopping.exchange(true)) ok = true;
  // Wake the stopper if the server ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  // The callback refers to boards, which is destroyed before store because it was declared later,
  // so it is taken out while both still exist.
  store->OnExternalChange({});
  accessLog->flush();
  spdlog::info("stopped");
  // Comes after the last log message, because it releases the thread pool the access log writes
  // through.
  spdlog::shutdown();
  return ok ? 0 : 1;
}

}  // namespace

int ServerMain(int argc, const char* const* argv) {
  ParsedCommandLine parsed = ParseServerCommandLine(argc, argv);
  // Without options the command line was a help request or an error, already reported by the
  // parser, and only the exit code is left to pass on.
  if (!parsed.options) return parsed.exitCode;
  if (!parsed.options->adminAction.empty()) return RunAdmin(*parsed.options);
  return RunServer(*parsed.options);
}

}  // namespace vs
