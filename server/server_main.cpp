// Start-up (settings, word list, database, listening sockets), the signals (SIGTERM and
// SIGINT stop gracefully, SIGHUP reopens the log files), and the moderation commands.
// Every start-up failure is one line on standard error and exit status 1; a wrong flag
// or setting is exit status 2, so the service manager need not retry it.
#include "server/server_main.h"

#include <signal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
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
#include "server/replays/replays_service.h"
#include "server/replays/verifier_process.h"
#include "server/replays/verify_workers.h"
#include "server/server_options.h"
#include "server/store/replay_store.h"
#include "server/store/store.h"

namespace vs {

namespace {

namespace fs = std::filesystem;

// Parsed options become one of three runs: a moderation command on the database, a worker that
// verifies replays without HTTP, or the server itself. Serve checks its settings first, then
// builds the stores, rules, services and listeners from the same options object, and blocks until
// a stop signal. Those objects hold references to each other, so the order in which Serve declares
// them is also what keeps them valid while they are torn down in reverse. Failures travel as
// exceptions up to ServerMain, or to the admin command's own handler, and become an exit status.
StoreSettings StoreSettingsOf(const ServerOptions& o) {
  StoreSettings s;
  s.timeLimit = std::chrono::milliseconds(o.databaseTimeoutMs);
  s.healthLimit = std::chrono::milliseconds(o.healthTimeoutMs);
  return s;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Formats milliseconds since the epoch as UTC with whole seconds; the fraction is dropped by the
// division. 86,400,500 ms becomes 86,400 s and prints as 1970-01-02T00:00:00Z. A four-digit year
// takes 20 characters and the terminator, which fits the 32-byte buffer.
std::string UtcTime(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Runs one of the replay commands and returns the exit status: 0 when done, 1 when the replay was
// not there or the database failed, 2 when a needed setting is absent. What is neither "replays"
// nor "remove-replay" is taken as "prune-replays", so a new action needs its own branch here and
// an entry in RunAdmin's test.
int RunReplaysAdmin(const ServerOptions& o) {
  try {
    StoreSettings settings = StoreSettingsOf(o);
    settings.mustExist = true;
    OpenStore(o.database, o.dataDir, settings);  // the schema, brought up to date
    // Opened after the store above, whose opening updates the schema; swapping the two would let
    // this one meet an older schema.
    std::unique_ptr<ReplayStore> replays = OpenReplayStore(o.database, o.dataDir, settings);
    if (o.adminAction == "replays") {
      for (const ReplayListing& r : replays->List(o.adminLimit))
        std::cout << r.id << "\t" << UtcTime(r.submittedMs) << "\t" << r.board << "\t" << r.name << "\t" << r.claimed
                  << "\t" << r.status << (r.reason.empty() ? "" : " ") << r.reason << "\t"
                  << (r.bytes > 0 ? std::to_string(r.bytes) + " bytes" : "removed") << "\n";
      return 0;
    }
    if (o.adminAction == "remove-replay") {
      if (!replays->Remove(o.adminReplay)) {
        std::cout << "replay " << o.adminReplay << " is not kept (unknown or removed before)\n";
        return 1;
      }
      std::cout << "removed replay " << o.adminReplay << "; its board entry keeps its score and mark\n";
      return 0;
    }
    // Zero means "keep them" for the server, so it cannot serve as an age here: the cutoff would
    // be the present moment, and each replay submitted before now would count as old.
    if (o.replayRetentionDays <= 0) {
      std::cerr << "vaylo-server: prune-replays needs --replay-retention-days DAYS\n";
      return 2;
    }
    // The cast comes before the multiplication because the product outgrows 32 bits soon: 30 days
    // are already 2,592,000,000 ms. The result is a point in time, not an age.
    const int n = replays->RemoveOlder(NowMs() - static_cast<std::int64_t>(o.replayRetentionDays) * 86'400'000);
    std::cout << "removed " << n << " replay" << (n == 1 ? "" : "s") << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: " << e.what() << "\n";
    return 1;
  }
}

// Chooses the code for a moderation command by its name. Replay and account commands go to their
// own functions; "ban" is tested below, and whatever is left is handled as "remove".
int RunAdmin(const ServerOptions& o) {
  if (o.adminAction == "replays" || o.adminAction == "remove-replay" || o.adminAction == "prune-replays")
    return RunReplaysAdmin(o);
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
      // The count is of board entries taken away, and zero is still a success, since the name is
      // banned either way. The ending is chosen by that count: 1 gives "entry", 0 or 2 gives
      // "entries".
      int removed = store->Ban(o.adminName);
      std::cout << "banned \"" << o.adminName << "\"; removed " << removed << " entr" << (removed == 1 ? "y" : "ies")
                << "\n";
      return 0;
    }
    int removed = 0;
    // An empty adminBoard means no --board was given, so each board is tried. With a board named,
    // the others are skipped and the loop makes one removal at most.
    for (Board b : kBoards) {
      if (!o.adminBoard.empty() && o.adminBoard != BoardName(b)) continue;
      if (store->Remove(b, o.adminName)) {
        std::cout << "removed \"" << o.adminName << "\" from the " << BoardName(b) << " board\n";
        ++removed;
      }
    }
    // Finding nothing to remove is reported on standard output but with exit status 1, so a script
    // can tell it from a removal.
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

// Writes the port to a temporary file beside the target and renames it into place. A script
// waiting for the file then finds either no new file or a complete number, never a half-written
// one. Returns false if opening, writing or renaming fails.
bool WritePortFile(const std::string& path, int port) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << port << "\n";
    // Buffered output can fail as late as here, for instance on a full disk; checking before the
    // rename keeps a bad file from replacing a good one. The enclosing block closes the stream
    // before the rename.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

// Used when --io-threads is 0. hardware_concurrency may return 0 when the number is unknown, which
// the clamp turns into 1; 2 cores give 2 threads, 16 cores give 4.
int DefaultIoThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 4u));
}

// A failure found after the settings were accepted, such as a verifier that does not answer or a
// port file that cannot be written. Nothing here catches it by this type: ServerMain takes it as a
// std::exception and exits with status 1.
struct StartUpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the worker settings for both the server and verify-worker, so a replay meets the same
// limits in either. The frame and byte limits go to the verifier program as arguments, the rest
// are applied to its process. The retry count and the poll interval keep the defaults of
// VerifySettings.
VerifySettings VerifySettingsOf(const ServerOptions& o) {
  VerifySettings v;
  v.program = o.verifier;
  v.args = {"--max-frames", std::to_string(o.verifyMaxFrames), "--max-bytes", std::to_string(o.maxReplayBytes)};
  v.limits.cpuSeconds = o.verifyCpuSeconds;
  v.limits.memoryMb = o.verifyMemoryMb;
  v.limits.wallSeconds = o.verifyWallSeconds;
  v.limits.niceness = o.verifyNice;
  v.slots = o.verifySlots;
  return v;
}

// What the verifier program plays: "<version> <64 hex digest>" from --build-info.
VerifierBuild AskBuild(const ServerOptions& o) {
  // The question runs under the memory limit of real verifications, so a limit too small for the
  // program to start shows at start-up. The 30 seconds replace --verify-wall-seconds for this one
  // run.
  VerifierLimits limits;
  limits.memoryMb = o.verifyMemoryMb;
  limits.wallSeconds = 30;
  const VerifierRun run = RunVerifier(o.verifier, {"--build-info"}, "", limits);
  // The last space is the separator, so a version may contain spaces itself. Without a space the
  // test below stops before its subtraction, and a digest of any length but 64 is refused.
  const auto space = run.line.rfind(' ');
  VerifierBuild b;
  if (run.exitCode != 0 || space == std::string::npos || run.line.size() - space - 1 != 64)
    throw StartUpError("the verifier " + o.verifier + " does not work: " + (run.detail.empty() ? run.line : run.detail));
  // Digest byte i is read from the two hex digits at 2i after the space: a digest starting "0aff"
  // gives 10 and then 255.
  b.gameVersion = run.line.substr(0, space);
  for (int i = 0; i < 32; ++i)
    b.contentDigest[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(std::stoi(run.line.substr(space + 1 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16));
  return b;
}

// Set by the signal handler and polled by RunVerifyWorker. It lives at file scope because a
// handler must be a plain function pointer, which a lambda with captures cannot become.
std::atomic<bool> workerStop{false};

// Checks its two settings, opens the database, tries the verifier once, then lets the worker
// threads run until SIGTERM or SIGINT. Exceptions are left to ServerMain.
int RunVerifyWorker(const ServerOptions& o) {
  spdlog::set_level(spdlog::level::from_str(o.logLevel));
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ vaylo-server %l: %v", spdlog::pattern_time_type::utc);
  if (o.verifier.empty()) {
    std::cerr << "vaylo-server: verify-worker needs --verifier PATH\n";
    return 2;
  }
  if (o.verifySlots < 1) {
    std::cerr << "vaylo-server: verify-worker needs --verify-slots 1 or more\n";
    return 2;
  }
  StoreSettings settings = StoreSettingsOf(o);
  settings.mustExist = true;
  OpenStore(o.database, o.dataDir, settings);
  std::unique_ptr<ReplayStore> replays = OpenReplayStore(o.database, o.dataDir, settings);
  // The answer is dropped; the call is made for its exception, which stops a worker whose verifier
  // does not run before it claims any replay.
  AskBuild(o);
  // Writing to a pipe whose reader has gone then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa{};
  sa.sa_handler = [](int) { workerStop = true; };
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  {
    // The block makes the workers' destructor run before the log is shut down and while the replay
    // store still exists. The callback is empty because this process has no BoardsServer to tell.
    // The loop looks at the flag about every 100 ms, so a signal is acted on with that delay.
    VerifyWorkers workers(*replays, VerifySettingsOf(o), {});
    spdlog::info("verifying replays with {} ({} at once)", o.verifier, o.verifySlots);
    while (!workerStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    spdlog::info("stopping");
  }
  spdlog::shutdown();
  return 0;
}

// Starts in stages: bad settings end with status 2, then failing resources throw and end with
// status 1. The port is opened near the end, when the objects that answer requests are built.
int Serve(const ServerOptions& o) {
  spdlog::set_level(spdlog::level::from_str(o.logLevel));
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ vaylo-server %l: %v", spdlog::pattern_time_type::utc);
  for (const std::string& key : o.unknownConfigKeys)
    spdlog::warn("the config file sets \"{}\", which is no setting of this server: ignored", key);

  std::string requestValue;
  BannedWords banned;
  std::vector<Network> proxies;
  // Parsed here but judged inside the try block, so that a bad address gets the same message and
  // status as the other settings.
  auto listen = ParseListen(o.listen);
  std::optional<ListenAddress> metricsListen;
  try {
    if (!listen) throw std::runtime_error("--listen needs HOST:PORT or [V6]:PORT, got \"" + o.listen + "\"");
    if (!o.metricsListen.empty()) {
      metricsListen = ParseListen(o.metricsListen);
      if (!metricsListen)
        throw std::runtime_error("--metrics-listen needs HOST:PORT or [V6]:PORT, got \"" + o.metricsListen + "\"");
    }
    // True when exactly one of the two is given; both empty means plain HTTP.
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
  std::unique_ptr<ReplayStore> replayStore = OpenReplayStore(o.database, o.dataDir, StoreSettingsOf(o));
  std::optional<VerifierBuild> verifierBuild;
  if (!o.verifier.empty()) verifierBuild = AskBuild(o);
  ReplayLimits replayLimits;
  replayLimits.maxReplayBytes = static_cast<std::size_t>(o.maxReplayBytes);
  replayLimits.ticketMaxAgeMs = static_cast<std::int64_t>(o.ticketMaxAge) * 1000;
  replayLimits.maxFrames = static_cast<std::uint32_t>(o.verifyMaxFrames);
  replayLimits.ceilings = ceilings;
  ReplayRules replayRules(requestValue, banned, replayLimits, verifierBuild);
  // This moves the word list away, so replayRules, which needs it too, has to be built before this
  // line.
  BoardsServer boards(o, *store, SubmissionRules(requestValue, std::move(banned), ceilings), resolver,
                      accessLog.logger);
  std::unique_ptr<VerifyWorkers> verifyWorkers;
  // With a verifier but no slots, replays are still checked against the build and left for a
  // verify-worker process; the service below then gets a null pointer for its workers.
  if (verifierBuild && o.verifySlots > 0)
    verifyWorkers = std::make_unique<VerifyWorkers>(*replayStore, VerifySettingsOf(o), [&boards](const std::string& key) {
      if (auto b = BoardFromName(key)) boards.Invalidate(*b);
    });
  ReplaysService replays(o, *replayStore, std::move(replayRules), verifyWorkers.get(), resolver);
  boards.AttachReplays(&replays);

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
    // A peer address that cannot be parsed is held to the normal limit.
    if (!a) return false;
    for (const Network& n : proxies)
      if (n.Contains(*a)) return true;
    return false;
  };
  // All three stay empty with --no-accounts, and the server then uses the boards as its handler
  // directly. The router refers to the accounts server, and that to the store, hence this order.
  std::unique_ptr<accounts::AccountsStore> accountsStore;
  std::unique_ptr<accounts::AccountsServer> accountsServer;
  std::unique_ptr<accounts::AccountsRouter> router;
  if (o.accounts) {
    accountsStore = accounts::AccountsStore::Open(o.database, o.dataDir, StoreSettingsOf(o));
    accountsServer = std::make_unique<accounts::AccountsServer>(o, *accountsStore, resolver, accessLog.logger);
    router = std::make_unique<accounts::AccountsRouter>(boards, *accountsServer, o.basePath);
  }
  // Saved games and replays are far larger than the boards' forms: their bodies get limits of their own.
  settings.limits.parser.bodyBytesFor = [&replays, accounts = accountsServer.get(),
                                         other = settings.limits.parser.bodyBytes](const http::Request& head) {
    // The replay service is asked first. A number other than the general limit stands; the same
    // number is taken as "not mine", and the accounts, if they run, are asked next. The general
    // limit was copied into the lambda, so bodyBytes must have its final value before this point.
    const std::size_t n = replays.BodyBytesFor(head, other);
    return n != other || !accounts ? n : accounts->BodyBytesFor(head, other);
  };
  // The two branches have different types; the cast gives them the common base that the
  // conditional needs.
  http::HttpServer server(settings, router ? static_cast<http::Handler&>(*router) : boards);

  // Returns the port really bound, which matters when port 0 was asked for; the port files and the
  // log use this value. The metrics listener below is opened without TLS even when the boards have
  // it.
  int port = server.Listen(listen->host, listen->port, 0, !o.tlsCert.empty());
  int metricsPort = 0;
  if (metricsListen) metricsPort = server.Listen(metricsListen->host, metricsListen->port, 1, false);
  // Other servers' changes are watched before this one says it is ready.
  store->OnExternalChange([&boards](Board b) { boards.Invalidate(b); });
  // The boards' port file says the server is ready, so the metrics' one comes first.
  if (!o.metricsPortFile.empty() && metricsListen && !WritePortFile(o.metricsPortFile, metricsPort))
    throw StartUpError("cannot write the port file " + o.metricsPortFile);
  if (!o.portFile.empty() && !WritePortFile(o.portFile, port))
    throw StartUpError("cannot write the port file " + o.portFile);
  spdlog::info("listening on {}:{} ({}), base path {}, {} database, {} I/O threads", listen->host, port,
               o.tlsCert.empty() ? "http" : "https", NormaliseBasePath(o.basePath), store->EngineName(),
               settings.ioThreads);
  if (metricsListen) spdlog::info("metrics on {}:{}", metricsListen->host, metricsPort);

  // Blocks here while serving. The callback's answer decides whether to stop: SIGHUP returns false
  // and serving goes on, the other signals passed in return true.
  server.Run([&accessLog](int sig) {
    if (sig == SIGHUP) {
      accessLog.reopen();
      spdlog::info("reopened the log files (SIGHUP)");
      return false;
    }
    spdlog::info("stopping (signal {})", sig);
    return true;
  });
  // The store was declared before boards and outlives it, so its callback, which refers to boards,
  // is removed before boards is destroyed.
  store->OnExternalChange({});
  // The replay service was given this object as a raw pointer, so it may go only after Run has
  // returned. It goes before the logs are closed.
  verifyWorkers.reset();  // running verifiers are killed; their replays wait for the next start
  accessLog.logger->flush();
  spdlog::info("stopped");
  spdlog::shutdown();
  return 0;
}

}  // namespace

// Parses, then runs one mode. No options means the parser has already printed help, the version or
// an error, and its exit code is passed on. An admin action is tested before verify-worker and
// would win if both were set.
int ServerMain(int argc, const char* const* argv) {
  try {
    ParsedCommandLine parsed = ParseServerCommandLine(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    if (!parsed.options->adminAction.empty()) return RunAdmin(*parsed.options);
    if (parsed.options->verifyWorker) return RunVerifyWorker(*parsed.options);
    return Serve(*parsed.options);
  } catch (const std::exception& e) {
    std::cerr << "vaylo-server: cannot start: " << e.what() << "\n";
    spdlog::shutdown();
    return 1;
  }
}

}  // namespace vs
