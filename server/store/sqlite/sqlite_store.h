// The SQLite engine: the embedded default, one database file in the data directory
// (WAL journal, synchronous=NORMAL, schema version in user_version with migrations).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "server/store/store.h"

namespace vs {

// The newest schema this server knows; a database with a higher user_version is refused.
inline constexpr int kSqliteSchemaVersion = 3;

// Opens (creating when missing, unless `settings.mustExist`) the database file at `path`
// and migrates it.
// Throws std::runtime_error when it cannot be opened or its schema is newer.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreSettings& settings = {});

// The plans SQLite chooses for the view and the check of a board, one line per step,
// as EXPLAIN QUERY PLAN prints them (for tests and the scale benchmark).
std::string SqliteTopQueryPlan(Store& store);

// What the group commit is doing right now (for tests that line submissions up in one
// batch): whether a batch is being written, and how many submissions wait for the next.
struct SqliteWriteQueue {
  bool writing = false;
  std::size_t queued = 0;
};
SqliteWriteQueue SqliteWriteQueueOf(Store& store);

}  // namespace vs
