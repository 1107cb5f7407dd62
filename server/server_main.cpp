// Start-up (settings, word list, database, listening sockets), the signals (SIGTERM and
// SIGINT stop gracefully, SIGHUP reopens the log files), and the moderation commands.
// Every start-up failure is one line on standard error and exit status 1; a wrong flag
// or setting is exit status 2, so the service manager need not retry it.
#include "server/server_main.h"

#include <signal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "server/access_log.h"
#include "server/accounts/accounts_admin.h"
#include "server/accounts/accounts_router.h"
#include "server/boards_server.h"
#include "server/http/http_server.h"
#include "server/server_options.h"
#include "server/store/store.h"

namespace vs {

namespace {

namespace fs = std::filesystem;

StoreSettings StoreSettingsOf(const ServerOptions& o) {
  StoreSettings s;
  s.timeLimit = std::chrono::milliseconds(o.databaseTimeoutMs);
  s.healthLimit = std::chrono::milliseconds(o.healthTimeoutMs);
  return s;
}

int RunAdmin(const ServerOptions& o) {
  if (o.adminAction == "devices" || o.adminAction == "revoke") {
    StoreSettings settings = StoreSettingsOf(o);
    settings.mustExist = true;
    return accounts::RunAccountsAdmin(o, settings);
  }
  std::unique_ptr<Store> store;
  try {
    StoreSettings settings = StoreSettingsOf(o);
    settings.mustExist = true;
    store = OpenStore(o.database, o.dataDir, settings);
    if (o.adminAction == "ban") {
      int removed = store->Ban(o.adminName);
      std::cout << "banned \"" << o.adminName << "\"; removed " << removed << " entr" << (removed == 1 ? "y" : "ies")
                << "\n";
      return 0;
    }
    int removed = 0;
    for (Board b : kBoards) {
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

int DefaultIoThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 4u));
}

struct StartUpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int Serve(const ServerOptions& o) {
  spdlog::set_level(spdlog::level::from_str(o.logLevel));
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ vaylo-server %l: %v", spdlog::pattern_time_type::utc);
  for (const std::string& key : o.unknownConfigKeys)
    spdlog::warn("the config file sets \"{}\", which is no setting of this server: ignored", key);

  std::string requestValue;
  BannedWords banned;
  std::vector<Network> proxies;
  auto listen = ParseListen(o.listen);
  std::optional<ListenAddress> metricsListen;
  try {
    if (!listen) throw std::runtime_error("--listen needs HOST:PORT or [V6]:PORT, got \"" + o.listen + "\"");
    if (!o.metricsListen.empty()) {
      metricsListen = ParseListen(o.metricsListen);
      if (!metricsListen)
        throw std::runtime_error("--metrics-listen needs HOST:PORT or [V6]:PORT, got \"" + o.metricsListen + "\"");
    }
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

  signal(SIGPIPE, SIG_IGN);

  if (!o.tlsCert.empty()) http::CheckTlsFiles(o.tlsCert, o.tlsKey);
  AccessLog accessLog = MakeAccessLog(o);
  std::unique_ptr<Store> store = OpenStore(o.database, o.dataDir, StoreSettingsOf(o));
  ScoreCeilings ceilings{o.scoreCeiling, o.levelCeiling};
  AddressResolver resolver(proxies);
  BoardsServer boards(o, *store, SubmissionRules(requestValue, std::move(banned), ceilings), resolver,
                      accessLog.logger);

  http::ServerSettings settings;
  settings.limits.parser.headerBytes = static_cast<std::size_t>(o.maxHeaderBytes);
  settings.limits.parser.headerCount = static_cast<std::size_t>(o.maxHeaders);
  settings.limits.parser.requestLineBytes = static_cast<std::size_t>(o.maxRequestLine);
  settings.limits.parser.bodyBytes = static_cast<std::size_t>(o.maxBodyBytes);
  settings.limits.readTime = std::chrono::milliseconds(o.readTimeoutMs);
  settings.limits.idleTime = std::chrono::seconds(o.keepAliveSeconds);
  settings.limits.connections = o.maxConnections;
  settings.limits.connectionsPerAddress = o.maxConnectionsPerAddress;
  settings.ioThreads = o.ioThreads > 0 ? o.ioThreads : DefaultIoThreads();
  settings.workerThreads = o.threads;
  settings.tlsCert = o.tlsCert;
  settings.tlsKey = o.tlsKey;
  settings.reusePort = o.reusePort;
  // A balancer keeps a pool of connections open: trusted proxies are not held to the
  // limit of one client address.
  settings.unlimitedPeer = [proxies](const std::string& peer) {
    auto a = ParseAddress(peer);
    if (!a) return false;
    for (const Network& n : proxies)
      if (n.Contains(*a)) return true;
    return false;
  };
  std::unique_ptr<accounts::AccountsStore> accountsStore;
  std::unique_ptr<accounts::AccountsServer> accountsServer;
  std::unique_ptr<accounts::AccountsRouter> router;
  if (o.accounts) {
    accountsStore = accounts::AccountsStore::Open(o.database, o.dataDir, StoreSettingsOf(o));
    accountsServer = std::make_unique<accounts::AccountsServer>(o, *accountsStore, resolver, accessLog.logger);
    router = std::make_unique<accounts::AccountsRouter>(boards, *accountsServer, o.basePath);
    // Saved games are far larger than the boards' forms: their commits get a limit of their own.
    settings.limits.parser.bodyBytesFor = [&accounts = *accountsServer, other = settings.limits.parser.bodyBytes](
                                              const http::Request& head) { return accounts.BodyBytesFor(head, other); };
  }
  http::HttpServer server(settings, router ? static_cast<http::Handler&>(*router) : boards);

  int port = server.Listen(listen->host, listen->port, 0, !o.tlsCert.empty());
  int metricsPort = 0;
  if (metricsListen) metricsPort = server.Listen(metricsListen->host, metricsListen->port, 1, false);
  // The boards' port file says the server is ready, so the metrics' one comes first.
  if (!o.metricsPortFile.empty() && metricsListen && !WritePortFile(o.metricsPortFile, metricsPort))
    throw StartUpError("cannot write the port file " + o.metricsPortFile);
  if (!o.portFile.empty() && !WritePortFile(o.portFile, port))
    throw StartUpError("cannot write the port file " + o.portFile);
  store->OnExternalChange([&boards](Board b) { boards.Invalidate(b); });
  spdlog::info("listening on {}:{} ({}), base path {}, {} database, {} I/O threads", listen->host, port,
               o.tlsCert.empty() ? "http" : "https", NormaliseBasePath(o.basePath), store->EngineName(),
               settings.ioThreads);
  if (metricsListen) spdlog::info("metrics on {}:{}", metricsListen->host, metricsPort);

  server.Run([&accessLog](int sig) {
    if (sig == SIGHUP) {
      accessLog.reopen();
      spdlog::info("reopened the log files (SIGHUP)");
      return false;
    }
    spdlog::info("stopping (signal {})", sig);
    return true;
  });
  store->OnExternalChange({});
  accessLog.logger->flush();
  spdlog::info("stopped");
  spdlog::shutdown();
  return 0;
}

}  // namespace

int ServerMain(int argc, const char* const* argv) {
  try {
    ParsedCommandLine parsed = ParseServerCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    if (!parsed.options->adminAction.empty()) return RunAdmin(*parsed.options);
    return Serve(*parsed.options);
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: cannot start: " << e.what() << "\n";
    spdlog::shutdown();
    return 1;
  }
}

}  // namespace vs
