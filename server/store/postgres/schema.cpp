// Schema migrations for the PostgreSQL engine. Version 1:
//  - board_entries: one row per board and name with the name's best; `reached` orders equal
//    scores by when each was reached (a sequence, so it is one order across processes);
//  - an index on (board, score DESC, reached) holding the name, which turns the view and
//    the check into an index scan of the first rows whatever the size of the board;
//  - banned_names: names the boards' owner banned.
// Version 2: names compare by their keys (server/nickname.h), kept beside each name:
//  - board_entries.name_key is one a board, so a look-alike of a listed name raises that
//    entry; look-alikes listed together before stay, numbered by `dup` (0 for the best of
//    them, which later submissions raise). (board, name_key, dup) is the primary key: the
//    upsert's only unique index, so two first submissions of a name racing each other
//    end in one insert and one update, never in a unique violation;
//  - ban_key (NULL for a name without letters) and name_key are what bans compare.
// Version 3: replays the verifier plays (server/store/replay_store.h):
//  - board_entries.verified and replay_id mark an entry a verified replay put there (a
//    plain submission that raises it takes both away); daily boards are "daily:YYYY-MM-DD";
//  - replays, one row a submitted replay (its ticket's nonce unique: a ticket works once),
//    whose bytes go (NULL) when removed; server_secrets, the run tickets' key.
#include "server/store/postgres/schema.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "server/nickname.h"
#include "server/store/postgres/connection_pool.h"

namespace vs::pg {

namespace {

// Any fixed number: the advisory lock key that serialises migrations between servers.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7317004211)";

struct Migration {
  int version;
  const char* sql;
  void (*fill)(PGconn*) = nullptr;  // run after `sql`, before `then`
  const char* then = nullptr;
};

void FillNameKeys(PGconn* conn);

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
    {2, R"sql(
ALTER TABLE board_entries ADD COLUMN name_key text, ADD COLUMN ban_key text,
  ADD COLUMN dup integer NOT NULL DEFAULT 0;
ALTER TABLE banned_names ADD COLUMN name_key text, ADD COLUMN ban_key text;
)sql",
     FillNameKeys, R"sql(
UPDATE board_entries b SET dup = d.n - 1
FROM (SELECT board, name,
             row_number() OVER (PARTITION BY board, name_key ORDER BY score DESC, reached) AS n
      FROM board_entries) d
WHERE d.n > 1 AND b.board = d.board AND b.name = d.name;
ALTER TABLE board_entries ALTER COLUMN name_key SET NOT NULL;
ALTER TABLE board_entries DROP CONSTRAINT board_entries_pkey;
ALTER TABLE board_entries ADD PRIMARY KEY (board, name_key, dup);
ALTER TABLE banned_names ALTER COLUMN name_key SET NOT NULL;
CREATE INDEX banned_names_name_key ON banned_names (name_key);
CREATE INDEX banned_names_ban_key ON banned_names (ban_key);
)sql"},
    {3, R"sql(
ALTER TABLE board_entries ADD COLUMN verified boolean NOT NULL DEFAULT false, ADD COLUMN replay_id bigint;
ALTER TABLE board_entries DROP CONSTRAINT IF EXISTS board_entries_board_check;
ALTER TABLE board_entries ADD CONSTRAINT board_entries_board_check
  CHECK (board IN ('normal', 'rain', 'campaign') OR board ~ '^daily:[0-9]{4}-[0-9]{2}-[0-9]{2}$');
CREATE TABLE replays (
  id           bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  status       text   NOT NULL,
  reason       text   NOT NULL DEFAULT '',
  board        text   NOT NULL,
  name         text   NOT NULL,
  claimed      bigint NOT NULL,
  bytes        bytea,
  size         bigint NOT NULL,
  ticket_nonce text   NOT NULL UNIQUE,
  submitted_at bigint NOT NULL,
  claimed_at   bigint,
  attempts     integer NOT NULL DEFAULT 0,
  finished_at  bigint
);
CREATE INDEX replays_waiting ON replays (status, id);
CREATE INDEX board_entries_replay ON board_entries (replay_id) WHERE replay_id IS NOT NULL;
DROP INDEX board_entries_rank;
CREATE INDEX board_entries_rank ON board_entries (board, score DESC, reached) INCLUDE (name, verified, replay_id);
CREATE TABLE server_secrets (name text PRIMARY KEY, value text NOT NULL);
)sql"},
};

// A text[] literal: every element quoted, with its quotes and backslashes escaped.
std::string ArrayLiteral(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : item) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// Computes the keys of every row written before version 2, a batch of rows a statement.
void FillKeys(PGconn* conn, const char* select, const char* update, int keyColumns) {
  Result rows(PQexec(conn, select));
  if (!rows || PQresultStatus(rows.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error("PostgreSQL schema: " + ErrorText(conn, rows.get()));
  constexpr int kBatch = 10000;
  const int n = PQntuples(rows.get());
  for (int start = 0; start < n; start += kBatch) {
    std::vector<std::vector<std::string>> columns(static_cast<std::size_t>(keyColumns + 2));
    for (int i = start; i < n && i < start + kBatch; ++i) {
      for (int c = 0; c < keyColumns; ++c) columns[static_cast<std::size_t>(c)].push_back(PQgetvalue(rows.get(), i, c));
      const std::string name = PQgetvalue(rows.get(), i, keyColumns - 1);
      columns[static_cast<std::size_t>(keyColumns)].push_back(nickname::SameNameKey(name));
      columns[static_cast<std::size_t>(keyColumns) + 1].push_back(nickname::BanKey(name));
    }
    std::vector<std::string> literals;
    for (const auto& column : columns) literals.push_back(ArrayLiteral(column));
    std::vector<const char*> params;
    for (const std::string& l : literals) params.push_back(l.c_str());
    Result r(PQexecParams(conn, update, static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error("PostgreSQL schema: " + ErrorText(conn, r.get()));
  }
}

void FillNameKeys(PGconn* conn) {
  FillKeys(conn, "SELECT board, name FROM board_entries",
           "UPDATE board_entries b SET name_key = v.k, ban_key = nullif(v.bk, '') "
           "FROM unnest($1::text[], $2::text[], $3::text[], $4::text[]) AS v(board, name, k, bk) "
           "WHERE b.board = v.board AND b.name = v.name",
           2);
  FillKeys(conn, "SELECT name FROM banned_names",
           "UPDATE banned_names b SET name_key = v.k, ban_key = nullif(v.bk, '') "
           "FROM unnest($1::text[], $2::text[], $3::text[]) AS v(name, k, bk) WHERE b.name = v.name",
           1);
}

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
        if (m.fill) m.fill(conn);
        if (m.then) Run(conn, m.then);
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
