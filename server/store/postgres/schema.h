// The boards' tables on PostgreSQL and the migrations that bring an older database up to
// the version this server knows.
#pragma once

#include <libpq-fe.h>

namespace vs::pg {

// The schema version this server writes and reads.
inline constexpr int kSchemaVersion = 3;

// Brings the database on `conn` to kSchemaVersion, one migration a version, each in its
// own transaction under an advisory lock, so several servers starting at once migrate it
// once. Throws std::runtime_error when the schema is newer than this server knows or a
// migration fails.
void Migrate(PGconn* conn);

}  // namespace vs::pg
