// Chooses the storage engine from the database setting.
#include <filesystem>

#include "server/store/postgres/postgres_store.h"
#include "server/store/sqlite/sqlite_store.h"
#include "server/store/store.h"

namespace vs {

std::unique_ptr<Store> OpenStore(const std::string& databaseUrl, const std::string& dataDir) {
  if (databaseUrl.empty()) {
    if (dataDir.empty()) throw std::runtime_error("no data directory for the SQLite database");
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) throw std::runtime_error("cannot create the data directory " + dataDir + ": " + ec.message());
    return OpenSqliteStore((std::filesystem::path(dataDir) / "vaylo-server.db").string());
  }
  if (databaseUrl.rfind("sqlite:", 0) == 0) {
    std::string path = databaseUrl.substr(7);
    if (path.empty()) throw std::runtime_error("sqlite: needs a file path, e.g. sqlite:/var/lib/vaylo/boards.db");
    return OpenSqliteStore(path);
  }
  if (databaseUrl.rfind("postgresql://", 0) == 0 || databaseUrl.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(databaseUrl);
  throw std::runtime_error("unknown database URL (expected sqlite:PATH or postgresql://...): " + databaseUrl);
}

}  // namespace vs
