// Flag parsing with CLI11 (a config file feeds the same options), defaults and the
// shared request value.
#include "server/server_options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace vs {

namespace fs = std::filesystem;

namespace {

// The installed share folder next to the binary, else the source tree's assets.
std::string DefaultAssetPath(const std::string& relative) {
  // For a program at /opt/vaylo/bin/vaylo-server, two parents up is /opt/vaylo, so the first
  // candidate is /opt/vaylo/share/vaylo/ and the relative name. The error code overloads keep an
  // unreadable link or folder from throwing; either leads to the source tree.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path installed = exe.parent_path().parent_path() / "share" / "vaylo" / relative;
    if (fs::exists(installed, ec)) return installed.string();
  }
  // Returned without looking whether it exists, so a missing file shows up where the path is used.
  return (fs::path(VAYLO_SOURCE_DIR) / "assets" / relative).string();
}

// Tries XDG_DATA_HOME, then HOME, then a folder relative to the working directory. A variable that
// is set but empty counts as unset, as it would otherwise give a path at the root. With
// HOME=/home/u the result is /home/u/.local/share/vaylo-server.
std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/vaylo-server";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/vaylo-server";
  return "vaylo-server-data";
}

}  // namespace

const char* ServerVersion() { return VAYLO_VERSION; }

// Splits HOST:PORT or [V6]:PORT and returns nullopt for anything else. The host is not looked up
// or checked as an address here. "[::1]:8080" gives host "::1" and port 8080; "::1:8080" is
// refused, since nothing would tell where the address ends.
std::optional<ListenAddress> ParseListen(const std::string& text) {
  // The last colon is the separator, because a bracketed IPv6 address has colons of its own.
  std::size_t colon = text.rfind(':');
  // Refuses text without a colon, with nothing before it (":80") or with nothing after it
  // ("host:"). The host is therefore not empty when front() and back() are called below.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  ListenAddress a;
  a.host = text.substr(0, colon);
  if (a.host.front() == '[') {
    // The size test refuses "[]", which has brackets but no address between them.
    if (a.host.back() != ']' || a.host.size() < 3) return std::nullopt;
    a.host = a.host.substr(1, a.host.size() - 2);
  } else if (a.host.find(':') != std::string::npos) {
    return std::nullopt;  // an IPv6 address needs brackets
  }
  std::string port = text.substr(colon + 1);
  // Five digits at most keep the number within 99,999, so stoi cannot overflow; a longer run of
  // digits would make it throw instead of returning nullopt.
  if (port.size() > 5) return std::nullopt;
  // Checked by hand because stoi would also accept a sign or leading blanks and stop quietly at
  // the first other character.
  for (char c : port)
    if (c < '0' || c > '9') return std::nullopt;
  a.port = std::stoi(port);
  // 70000 passes the length test and is refused here. Port 0 is allowed and means that one is
  // picked.
  if (a.port > 65535) return std::nullopt;
  return a;
}

// Makes a path start and end with a slash: "boards" becomes "/boards/", an empty path becomes "/".
// A path already in that form comes back unchanged, so calling it twice does no harm. Slashes
// inside the path are left as they are.
std::string NormaliseBasePath(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // back() is valid even for an empty argument, because the line above has put a slash in by now.
  if (path.back() != '/') path.push_back('/');
  return path;
}

// Takes the shared value from the file if one is named, else from the environment, and throws if
// it is empty or has characters outside printable ASCII. Serve calls it among its setting checks,
// so such a failure ends with status 2.
std::string LoadRequestValue(const ServerOptions& options) {
  std::string value;
  // A named file decides alone: if it is empty, the environment is not tried and the error below
  // follows.
  if (!options.requestValueFile.empty()) {
    std::ifstream in(options.requestValueFile);
    if (!in) throw std::runtime_error("cannot read the request value file " + options.requestValueFile);
    std::stringstream ss;
    ss << in.rdbuf();
    // Line ends at the end of the file are dropped, as text editors tend to add one. Spaces are
    // kept and then refused by the character check.
    value = ss.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  } else if (const char* env = std::getenv("VAYLO_REQUEST_VALUE")) {
    value = env;
  }
  if (value.empty())
    throw std::runtime_error(
        "no shared request value: set the environment variable VAYLO_REQUEST_VALUE or give "
        "--request-value-file FILE (the value the game sends in \"scr\")");
  // 0x21 to 0x7E are the printable characters without the space. Where char is signed, a byte
  // above 0x7F is negative and fails the first comparison; where it is unsigned, it fails the
  // second.
  for (char c : value)
    if (c < 0x21 || c > 0x7E)
      throw std::runtime_error("the shared request value must be printable ASCII without spaces");
  return value;
}

// Declares the flags and subcommands, parses, and returns either filled options or an exit code
// without options. CLI11 writes straight into the fields of o through references, so o has to live
// until the parse is over; it is copied into the result at the end, on success.
ParsedCommandLine ParseServerCommandLine(int argc, const char* const* argv) {
  ServerOptions o;
  // Set before the options are declared, because CLI11 records a field's value as the default
  // shown in the help when the option is added.
  o.dataDir = DefaultDataDir();
  o.bannedWords = DefaultAssetPath("banned_words.txt");
  o.docsDir = DefaultAssetPath("legal");

  CLI::App app("The Vaylo leaderboard server: the game's three boards over HTTP.", "vaylo-server");
  // A flag given again (or after the config file) replaces the earlier value.
  app.option_defaults()->always_capture_default()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The option defaults set just above apply to options added after them, so new options belong
  // below that line.
  app.set_config("--config", "", "read options from FILE (TOML or INI: key = value, the flag names without --)");
  app.add_option("--listen", o.listen, "address and port to listen on (HOST:PORT, [V6]:PORT; port 0 picks one)");
  app.add_option("--base-path", o.basePath, "path under which the scripts and the page are served");
  app.add_option("--data-dir", o.dataDir, "folder of the SQLite database vaylo-server.db");
  app.add_option("--database", o.database, "database URL: sqlite:PATH or postgresql://... (default: SQLite in the data dir)");
  app.add_option("--request-value-file", o.requestValueFile,
                 "file holding the shared request value (else the environment variable VAYLO_REQUEST_VALUE)");
  app.add_option("--tls-cert", o.tlsCert, "PEM certificate chain: serve HTTPS (needs --tls-key)");
  app.add_option("--tls-key", o.tlsKey, "PEM private key for --tls-cert");
  // A value outside a range is a parse error, which ends with exit status 2 before any of the
  // server's parts is built.
  app.add_option("--list-length", o.listLength, "entries a board's list shows at most")->check(CLI::Range(1, 1000));
  // Zero switches the limit off, so it is accepted here, while the burst size below must be above
  // zero.
  app.add_option("--submit-rate", o.submitRate, "submissions a minute per client address (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--submit-burst", o.submitBurst, "submissions a client may make at once")->check(CLI::PositiveNumber);
  app.add_option("--read-rate", o.readRate, "views, checks and page loads a minute per client address (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--read-burst", o.readBurst, "reads a client may make at once")->check(CLI::PositiveNumber);
  // take_all replaces the "last one wins" rule for this flag, so each further --trusted-proxy adds
  // to the list. The text is not checked here; Serve parses each entry and refuses to start on a
  // bad one.
  app.add_option("--trusted-proxy", o.trustedProxies,
                 "address or network (CIDR) of a proxy whose X-Forwarded-For is believed; repeatable")
      ->take_all();
  app.add_option("--log-level", o.logLevel, "trace, debug, info, warn, error or off")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));
  app.add_flag("--log-full-addresses", o.logFullAddresses,
               "write whole client addresses to the access log (default: /24 and /48 networks)");
  app.add_option("--access-log", o.accessLog, "write the access log to FILE, one file a day (default: standard output)");
  app.add_option("--access-log-days", o.accessLogDays, "days of access-log files kept")->check(CLI::Range(1, 3650));
  app.add_option("--banned-words", o.bannedWords, "the banned-word list shared with the game");
  app.add_option("--docs-dir", o.docsDir, "folder of privacy.html and terms.html");
  app.add_option("--view-cache-ms", o.viewCacheMs,
                 "longest a cached list is served (0: until a write); for several processes on one database")
      ->check(CLI::Range(0, 3600000));
  // Both bounds are written as std::int64_t because the upper one does not fit in 32 bits and the
  // range check takes its type from them.
  app.add_option("--score-ceiling", o.scoreCeiling, "normal and rain scores must stay below this")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000'000'000}));
  app.add_option("--level-ceiling", o.levelCeiling, "campaign levels must stay below this")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000'000'000}));
  app.add_option("--threads", o.threads, "worker threads for the answers that wait on the database")
      ->check(CLI::Range(1, 1024));
  // Zero is kept as it is; Serve replaces it with DefaultIoThreads.
  app.add_option("--io-threads", o.ioThreads, "threads serving the connections (0: one a core, at most 4)")
      ->check(CLI::Range(0, 256));
  app.add_option("--read-timeout-ms", o.readTimeoutMs,
                 "longest a request may take to arrive, from its first byte (else 408 and closed)")
      ->check(CLI::Range(50, 600000));
  app.add_option("--keep-alive-s", o.keepAliveSeconds, "idle keep-alive connections are closed after this")
      ->check(CLI::Range(1, 3600));
  // 1 << 20 is 1,048,576, so one mebibyte is the most that can be set for this and the other
  // limits written that way.
  app.add_option("--max-header-bytes", o.maxHeaderBytes, "request line and headers together at most (else 431)")
      ->check(CLI::Range(256, 1 << 20));
  app.add_option("--max-headers", o.maxHeaders, "header lines a request may have (else 431)")->check(CLI::Range(1, 10000));
  app.add_option("--max-request-line", o.maxRequestLine, "bytes of the request line (else 414)")
      ->check(CLI::Range(64, 1 << 20));
  app.add_option("--max-body-bytes", o.maxBodyBytes, "bytes of a request body (else 413); a saved game's commit: --max-save-bytes")
      ->check(CLI::Range(0, 1 << 20));
  app.add_option("--max-connections", o.maxConnections, "open connections in all (beyond: 503 and closed)")
      ->check(CLI::Range(1, 1 << 20));
  app.add_option("--max-connections-per-address", o.maxConnectionsPerAddress,
                 "open connections from one client address (beyond: 503 and closed; trusted proxies are exempt)")
      ->check(CLI::Range(1, 1 << 20));
  app.add_option("--database-timeout-ms", o.databaseTimeoutMs,
                 "longest a database call may take (a statement, a lock, a pooled connection; else 503)")
      ->check(CLI::Range(50, 600000));
  app.add_option("--health-timeout-ms", o.healthTimeoutMs, "longest the health check waits for the database")
      ->check(CLI::Range(50, 600000));
  app.add_option("--metrics-listen", o.metricsListen,
                 "serve /metrics on this HOST:PORT only, not beside the boards (default: beside the boards)");
  app.add_flag("--reuse-port", o.reusePort,
               "share the port with other processes listening on it (SO_REUSEPORT); without it a taken port is an error");
  app.add_option("--port-file", o.portFile, "write the port listened on to FILE once bound (for scripts)");
  app.add_option("--metrics-port-file", o.metricsPortFile, "write the port of --metrics-listen to FILE once bound");
  // The leading "!" makes this a negative flag: giving --no-accounts stores false in o.accounts,
  // and Serve then builds no accounts store, server or router.
  app.add_flag("!--no-accounts", o.accounts, "serve the boards only, without the game-services accounts");
  // 64 << 20 is 67,108,864 bytes. This limit is apart from --max-body-bytes, whose top is
  // 1,048,576, because Serve lets the accounts name their own body size.
  app.add_option("--max-save-bytes", o.maxSaveBytes, "bytes of one saved game at most, and of its commit's body (else 413)")
      ->check(CLI::Range(1, 64 << 20));
  app.add_option("--link-code-seconds", o.linkCodeSeconds, "how long a link code works")->check(CLI::Range(1, 3600));
  app.add_option("--link-rate", o.linkRate, "link attempts a minute per address, and new link codes per account")
      ->check(CLI::PositiveNumber);
  app.add_option("--link-burst", o.linkBurst, "link attempts a client may make at once")->check(CLI::PositiveNumber);
  app.add_option("--account-create-rate", o.accountCreateRate, "new accounts a minute per address")
      ->check(CLI::PositiveNumber);
  app.add_option("--account-create-burst", o.accountCreateBurst, "new accounts a client may make at once")
      ->check(CLI::PositiveNumber);
  app.add_option("--accounts-request-rate", o.accountsRequestRate,
                 "accounts requests a minute per address (0: no limit)")
      ->check(CLI::NonNegativeNumber);
  // The path is not tried here. Serve and verify-worker run the program once at start-up and stop
  // if it does not answer properly.
  app.add_option("--verifier", o.verifier, "the vaylo-verify program that plays submitted replays (else none is verified)");
  // Zero is good for the server, which then starts no workers, but RunVerifyWorker refuses it, as
  // it would have nothing to do.
  app.add_option("--verify-slots", o.verifySlots, "verifiers run at once by this process (0: leave them to verify-worker)")
      ->check(CLI::Range(0, 256));
  app.add_option("--verify-queue", o.verifyQueue, "replays waiting for a verifier at most (beyond: 503)")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--verify-cpu-seconds", o.verifyCpuSeconds, "CPU time of one verification at most")
      ->check(CLI::Range(1, 3600));
  app.add_option("--verify-memory-mb", o.verifyMemoryMb, "address space of one verifier at most (0: no limit)")
      ->check(CLI::Range(0, 1 << 20));
  app.add_option("--verify-wall-seconds", o.verifyWallSeconds, "real time of one verification at most")
      ->check(CLI::Range(1, 3600));
  app.add_option("--verify-nice", o.verifyNice,
                 "niceness added to each verifier process (0-19; 0: the server's own): requests go first")
      ->check(CLI::Range(0, 19));
  // The same number goes into the rules for submitted replays and to the verifier as --max-frames,
  // so the two agree on what is too long.
  app.add_option("--verify-max-frames", o.verifyMaxFrames, "frames a replay may have (more: refused with 400, never unpacked)")
      ->check(CLI::Range(1, 2000000));
  // 16 << 20 is 16,777,216 bytes. The verifier gets this value too, as --max-bytes.
  app.add_option("--max-replay-bytes", o.maxReplayBytes, "bytes of a submitted replay file at most (else 413)")
      ->check(CLI::Range(1024, 16 << 20));
  // The longest age is 7 * 86400 = 604,800 seconds, one week; Serve turns the seconds into
  // milliseconds in 64 bits.
  app.add_option("--ticket-max-age", o.ticketMaxAge, "seconds a run ticket stays good")->check(CLI::Range(1, 7 * 86400));
  // The comma splits one argument into several values, and each is checked against the list:
  // "normal,rain" gives two boards, "normal,snow" is an error.
  app.add_option("--verified-only", o.verifiedOnly,
                 "boards (normal, rain, campaign; comma-separated) that take only verified replays, no SetScore")
      ->delimiter(',')
      ->check(CLI::IsMember({"normal", "rain", "campaign"}));
  // Zero is accepted because it means "keep them" when serving; the prune-replays command refuses
  // it on its own.
  app.add_option("--replay-retention-days", o.replayRetentionDays,
                 "remove replays older than this that no board entry shows (0: keep them)")
      ->check(CLI::Range(0, 36500));
  app.set_version_flag("--version", std::string("vaylo-server ") + ServerVersion());

  CLI::App* admin = app.add_subcommand("admin", "moderation of the boards (runs on the database, then exits)");
  // Exactly one command must follow "admin"; the bare word is a parse error. This is also why
  // several commands can share a field such as adminName or adminAccount without overwriting each
  // other.
  admin->require_subcommand(1);
  CLI::App* remove = admin->add_subcommand("remove", "remove a name from one board or from every board");
  remove->add_option("NAME", o.adminName, "the name exactly as shown")->required();
  remove->add_option("--board", o.adminBoard, "normal, rain or campaign (default: every board)")
      ->check(CLI::IsMember({"normal", "rain", "campaign"}));
  CLI::App* ban = admin->add_subcommand("ban", "remove a name from every board and refuse it from now on");
  ban->add_option("NAME", o.adminName, "the name exactly as shown")->required();
  CLI::App* devices = admin->add_subcommand("devices", "list the devices of a game-services account");
  devices->add_option("ACCOUNT", o.adminAccount, "the account's number")->required()->check(CLI::PositiveNumber);
  CLI::App* revoke = admin->add_subcommand("revoke", "revoke one device of an account (it is signed out)");
  revoke->add_option("ACCOUNT", o.adminAccount, "the account's number")->required()->check(CLI::PositiveNumber);
  revoke->add_option("DEVICE", o.adminDevice, "the device's number, as listed")->required()->check(CLI::PositiveNumber);
  CLI::App* replays = admin->add_subcommand("replays", "list the newest replays");
  replays->add_option("--limit", o.adminLimit, "how many")->check(CLI::Range(1, 100000));
  CLI::App* removeReplay =
      admin->add_subcommand("remove-replay", "remove a replay (its board entry keeps score and mark, no download)");
  removeReplay->add_option("ID", o.adminReplay, "the replay's id")->required()->check(CLI::PositiveNumber);
  CLI::App* pruneReplays =
      admin->add_subcommand("prune-replays", "remove the replays older than --replay-retention-days now");
  CLI::App* worker = app.add_subcommand("verify-worker", "verify replays from the database (needs --verifier), no HTTP");
  // Fallthrough lets general flags stand after a subcommand, as in "admin prune-replays
  // --replay-retention-days 30". A flag the command does not know is handed to its parent, so both
  // the command and "admin" need the setting for it to reach the main program; a new subcommand
  // needs it as well.
  replays->fallthrough();
  removeReplay->fallthrough();
  pruneReplays->fallthrough();
  worker->fallthrough();
  remove->fallthrough();
  ban->fallthrough();
  devices->fallthrough();
  revoke->fallthrough();
  admin->fallthrough();

  // Keys of the config file that no flag knows are kept, to be warned about; the same on
  // the command line stays an error (sorted out below, as CLI11 keeps both in one list).
  app.allow_config_extras(CLI::config_extras_mode::capture);
  // With extras allowed, parse() does not throw for them itself, which leaves the loop below to
  // separate the two kinds.
  app.allow_extras(true);

  ParsedCommandLine result;
  try {
    app.parse(argc, argv);
    std::vector<std::string> unexpected;
    // An extra counts as typed if it equals one of the arguments. A mistyped "--lisen" is found in
    // argv and becomes an error; the key "lisen" from a config file is not found there and is kept
    // for the warning Serve logs.
    for (const std::string& extra : app.remaining()) {
      bool onCommandLine = false;
      for (int i = 1; i < argc; ++i) onCommandLine = onCommandLine || extra == argv[i];
      if (onCommandLine)
        unexpected.push_back(extra);
      else
        o.unknownConfigKeys.push_back(extra);
    }
    // Thrown inside the try block on purpose: ExtrasError is a ParseError, so the last handler
    // below prints it like any other wrong flag.
    if (!unexpected.empty()) throw CLI::ExtrasError(unexpected);
  } catch (const CLI::CallForHelp& e) {
    // Help and version are exceptions in CLI11 and derive from ParseError, so their handlers must
    // stand before the general one, or asking for help would end with status 2. exit() prints the
    // text and returns the code for success.
    result.exitCode = app.exit(e);
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.exitCode = app.exit(e);
    return result;
  } catch (const CLI::ParseError& e) {
    // Called for its message; the code CLI11 returns varies with the error and is replaced by 2,
    // the status for wrong flags and settings.
    app.exit(e);
    result.exitCode = 2;
    return result;
  }
  // These names are what RunAdmin and RunReplaysAdmin compare with, so a change must be made in
  // both places. Without an admin command adminAction stays as it was, and ServerMain goes on to
  // the worker or the server.
  if (remove->parsed()) o.adminAction = "remove";
  if (ban->parsed()) o.adminAction = "ban";
  if (devices->parsed()) o.adminAction = "devices";
  if (revoke->parsed()) o.adminAction = "revoke";
  if (replays->parsed()) o.adminAction = "replays";
  if (removeReplay->parsed()) o.adminAction = "remove-replay";
  if (pruneReplays->parsed()) o.adminAction = "prune-replays";
  o.verifyWorker = worker->parsed();
  // Reached after a successful parse alone; ServerMain takes a result without options as the sign
  // to exit.
  result.options = o;
  return result;
}

}  // namespace vs
