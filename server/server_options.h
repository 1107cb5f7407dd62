// The server's settings: flags and the same keys in a config file (--config FILE).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vs {

struct ServerOptions {
  std::string listen = "127.0.0.1:8787";
  std::string basePath = "/vaylo/";
  std::string dataDir;   // default: $XDG_DATA_HOME/vaylo-server (or ~/.local/share/vaylo-server)
  std::string database;  // empty: SQLite in the data directory
  std::string requestValueFile;
  std::string tlsCert, tlsKey;
  int listLength = 10;
  double submitRate = 10, submitBurst = 5;  // per minute; 0 turns the limit off
  double readRate = 600, readBurst = 100;
  std::vector<std::string> trustedProxies;
  std::string logLevel = "info";
  bool logFullAddresses = false;
  std::string accessLog;  // empty: standard output
  int accessLogDays = 14;
  std::string bannedWords;
  std::string docsDir;
  int viewCacheMs = 5000;
  std::int64_t scoreCeiling = 1'000'000;
  std::int64_t levelCeiling = 10'000;
  int threads = 32;    // workers for the answers that wait on the database
  int ioThreads = 0;   // 0: one a core, at most 4
  int readTimeoutMs = 5000;
  int keepAliveSeconds = 5;
  int maxHeaderBytes = 8192;
  int maxHeaders = 64;
  int maxRequestLine = 2048;
  int maxBodyBytes = 1024;
  int maxConnections = 4096;
  int maxConnectionsPerAddress = 128;
  int databaseTimeoutMs = 2000;
  int healthTimeoutMs = 1000;
  std::string metricsListen;  // empty: /metrics on the boards' address
  bool reusePort = false;
  std::string portFile;
  std::string metricsPortFile;

  // The game-services accounts (saved games, achievements, linked devices).
  bool accounts = true;
  int maxSaveBytes = 65536;          // a saved game's bytes at most, its commit's body too
  int linkCodeSeconds = 600;         // how long a link code works
  double linkRate = 5, linkBurst = 5;  // link attempts a minute per address; also new codes per account
  double accountCreateRate = 10, accountCreateBurst = 5;  // new accounts a minute per address
  double accountsRequestRate = 600;  // accounts requests a minute per address (0: no limit)

  // Replays the server verifies, run tickets, daily boards.
  std::string verifier;           // the vaylo-verify program; empty: none (replays are unverifiable)
  int verifySlots = 2;            // verifiers this process runs at once (0: only verify-worker processes)
  int verifyQueue = 64;           // replays waiting at most (beyond: 503)
  int verifyCpuSeconds = 30;
  int verifyMemoryMb = 1024;      // 0: no limit on a verifier's address space
  int verifyWallSeconds = 60;
  int verifyNice = 10;            // added to a verifier's niceness: request threads go first
  int verifyMaxFrames = 216000;   // frames a replay may have (an hour)
  int maxReplayBytes = 1 << 20;
  int ticketMaxAge = 6 * 3600;    // seconds a run ticket stays good
  std::vector<std::string> verifiedOnly;  // boards that take only verified entries
  int replayRetentionDays = 0;    // 0: replays are kept; else older ones no board shows are removed

  // Config-file keys no flag knows: warned about at start-up.
  std::vector<std::string> unknownConfigKeys;

  // The moderation command, when given instead of serving.
  std::string adminAction;  // "remove", "ban", "devices", "revoke", "replays", "remove-replay", "prune-replays"
  std::int64_t adminReplay = 0;
  int adminLimit = 50;
  bool verifyWorker = false;  // `verify-worker`: run verifiers on the database, no HTTP
  std::string adminName;
  std::string adminBoard;  // empty: every board
  std::int64_t adminAccount = 0;
  std::int64_t adminDevice = 0;
};

struct ParsedCommandLine {
  std::optional<ServerOptions> options;  // set when the server (or an admin command) should run
  int exitCode = 0;                      // otherwise: 0 after --help or --version, 2 after a wrong flag
};

// The program's version, as --version prints it.
const char* ServerVersion();

// Parses the flags (and the config file they name); prints help or the error itself.
ParsedCommandLine ParseServerCommandLine(int argc, const char* const* argv);

// "HOST:PORT" or "[V6]:PORT" split into its parts; nullopt when malformed.
struct ListenAddress {
  std::string host;
  int port = 0;
};
std::optional<ListenAddress> ParseListen(const std::string& text);

// "/vaylo/" from "vaylo", "/vaylo" or "/vaylo/"; "/" stays "/".
std::string NormaliseBasePath(std::string path);

// The shared request value: from --request-value-file when given, else VAYLO_REQUEST_VALUE.
// Throws std::runtime_error (with what to do) when there is none or it is not printable ASCII.
std::string LoadRequestValue(const ServerOptions& options);

}  // namespace vs
