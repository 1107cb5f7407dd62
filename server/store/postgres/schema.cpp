// Schema migrations for the PostgreSQL engine. Version 1:
//  - board_entries: one row per board and name with the name's best; `reached` orders equal
//    scores by when each was reached (a sequence, so it is one order across processes);
//  - an index on (board, score DESC, reached) holding the name, which turns the view and
//    the check into an index scan of the first rows whatever the size of the board;
//  - banned_names: names the boards' owner banned.
#include "server/store/postgres/schema.h"

#include <stdexcept>
#include <string>

#include "server/store/postgres/connection_pool.h"

namespace vs::pg {

namespace {

// Any fixed number: the advisory lock key that serialises migrations between servers.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7317004211)";

struct Migration {
  int version;
  const char* sql;
};

constexpr Migration kMigrations[] = {
    {1, R"sql(
CREATE SEQUENCE board_entries_reached_seq AS bigint;
CREATE TABLE board_entries (
  board      text        NOT NULL CHECK (board IN ('normal', 'rain', 'campaign')),
  name       text        NOT NULL,
  score      bigint      NOT NULL CHECK (score >= 0),
  reached    bigint      NOT NULL DEFAULT nextval('board_entries_reached_seq'),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (board, name)
);
CREATE INDEX board_entries_rank ON board_entries (board, score DESC, reached) INCLUDE (name);
CREATE TABLE banned_names (
  name      text        PRIMARY KEY,
  banned_at timestamptz NOT NULL DEFAULT now()
);
)sql"},
};

void Run(PGconn* conn, const std::string& sql) {
  Result r(PQexec(conn, sql.c_str()));
  const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error("PostgreSQL schema: " + ErrorText(conn, r.get()));
}

int CurrentVersion(PGconn* conn) {
  Result r(PQexec(conn, "SELECT version FROM vaylo_schema"));
  if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error("PostgreSQL schema: " + ErrorText(conn, r.get()));
  if (PQntuples(r.get()) == 0) return 0;
  return std::stoi(PQgetvalue(r.get(), 0, 0));
}

}  // namespace

void Migrate(PGconn* conn) {
  for (;;) {
    Run(conn, "BEGIN");
    try {
      Run(conn, kMigrationLock);
      Run(conn, "CREATE TABLE IF NOT EXISTS vaylo_schema (version integer NOT NULL)");
      const int version = CurrentVersion(conn);
      if (version > kSchemaVersion)
        throw std::runtime_error("the database's schema is version " + std::to_string(version) +
                                 ", newer than this server knows (" +
                                 std::to_string(kSchemaVersion) + "): upgrade the server");
      if (version == kSchemaVersion) {
        Run(conn, "COMMIT");
        return;
      }
      bool applied = false;
      for (const Migration& m : kMigrations) {
        if (m.version != version + 1) continue;
        applied = true;
        Run(conn, m.sql);
        Run(conn, "DELETE FROM vaylo_schema");
        Run(conn, "INSERT INTO vaylo_schema (version) VALUES (" + std::to_string(m.version) + ")");
      }
      if (!applied)
        throw std::runtime_error("no migration from schema version " + std::to_string(version));
      Run(conn, "COMMIT");
    } catch (...) {
      Result r(PQexec(conn, "ROLLBACK"));
      throw;
    }
  }
}

}  // namespace vs::pg
