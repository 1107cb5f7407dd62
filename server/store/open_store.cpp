// Chooses the storage engine from the database setting.
#include <cctype>
#include <filesystem>

#include "server/store/postgres/postgres_store.h"
#include "server/store/replay_store.h"
#include "server/store/sqlite/sqlite_store.h"
#include "server/store/store.h"

namespace vs {

namespace {

// A moderation command run on a mistyped folder must not make an empty board there and
// report success while the real board still shows the name.
void RequireExisting(const std::filesystem::path& path, const char* what) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    throw std::runtime_error("no " + std::string(what) + " at " + path.string() +
                             " (check --data-dir or --database; nothing was created)");
}

}  // namespace

std::unique_ptr<Store> OpenStore(const std::string& databaseUrl, const std::string& dataDir,
                                 const StoreSettings& settings) {
  if (databaseUrl.empty()) {
    if (dataDir.empty()) throw std::runtime_error("no data directory for the SQLite database");
    const auto file = std::filesystem::path(dataDir) / "vaylo-server.db";
    if (settings.mustExist) {
      RequireExisting(dataDir, "data directory");
      RequireExisting(file, "database");
    } else {
      std::error_code ec;
      std::filesystem::create_directories(dataDir, ec);
      if (ec) throw std::runtime_error("cannot create the data directory " + dataDir + ": " + ec.message());
    }
    return OpenSqliteStore(file.string(), settings);
  }
  if (databaseUrl.rfind("sqlite:", 0) == 0) {
    std::string path = databaseUrl.substr(7);
    if (path.empty()) throw std::runtime_error("sqlite: needs a file path, e.g. sqlite:/var/lib/vaylo/boards.db");
    if (settings.mustExist) RequireExisting(path, "database");
    return OpenSqliteStore(path, settings);
  }
  if (databaseUrl.rfind("postgresql://", 0) == 0 || databaseUrl.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(databaseUrl, settings);
  // The URL itself is not repeated: it may hold a password. Its scheme is enough to see
  // what was meant.
  std::string scheme;
  if (auto end = databaseUrl.find("://"); end != std::string::npos && end <= 20) {
    scheme = databaseUrl.substr(0, end);
    for (char c : scheme)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') scheme.clear();
  }
  throw std::runtime_error("unknown database URL" + (scheme.empty() ? std::string() : " scheme \"" + scheme + "\"") +
                           " (expected sqlite:PATH or postgresql://...)");
}

std::string DailyBoardKey(const std::string& day) { return "daily:" + day; }

std::unique_ptr<ReplayStore> OpenReplayStore(const std::string& databaseUrl, const std::string& dataDir,
                                             const StoreSettings& settings) {
  if (databaseUrl.empty()) return OpenSqliteReplays((std::filesystem::path(dataDir) / "vaylo-server.db").string(), settings);
  if (databaseUrl.rfind("sqlite:", 0) == 0) return OpenSqliteReplays(databaseUrl.substr(7), settings);
  return OpenPostgresReplays(databaseUrl, settings);
}

}  // namespace vs
