// The replays' statements, one text for both engines where their SQL agrees ($n
// placeholders; SQLite reads them as ?n). Only the entries' tables differ between the
// engines (scores / board_entries), so the board statements come in two spellings.
#pragma once

namespace vs::replay_sql {

inline constexpr const char* kReadSecret = "SELECT value FROM server_secrets WHERE name = $1";
inline constexpr const char* kAddSecret =
    "INSERT INTO server_secrets(name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING";
// $1 board, $2 name, $3 claimed, $4 bytes, $5 size, $6 nonce, $7 status, $8 reason, $9 now.
inline constexpr const char* kAdd =
    "INSERT INTO replays(board, name, claimed, bytes, size, ticket_nonce, status, reason, submitted_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (ticket_nonce) DO NOTHING RETURNING id";
inline constexpr const char* kWaiting = "SELECT count(*) FROM replays WHERE status IN ('pending', 'running')";
inline constexpr const char* kRelease = "UPDATE replays SET status = 'pending' WHERE id = $1 AND status = 'running'";
// $1 id, $2 status, $3 reason, $4 now.
inline constexpr const char* kFinish =
    "UPDATE replays SET status = $2, reason = $3, finished_at = $4 WHERE id = $1 AND status = 'running'";
inline constexpr const char* kStatus = "SELECT status, reason FROM replays WHERE id = $1";
inline constexpr const char* kBytes = "SELECT bytes, board FROM replays WHERE id = $1 AND bytes IS NOT NULL";
inline constexpr const char* kList =
    "SELECT id, status, reason, board, name, claimed, submitted_at, CASE WHEN bytes IS NULL THEN 0 ELSE size END "
    "FROM replays ORDER BY id DESC LIMIT $1";

// SQLite: the oldest waiting replay, taken by one statement (SQLite has one writer at a time).
// $1 now, $2 stale before.
inline constexpr const char* kSqliteClaim =
    "UPDATE replays SET status = 'running', claimed_at = $1, attempts = attempts + 1 WHERE id = ("
    "  SELECT id FROM replays WHERE status = 'pending' OR (status = 'running' AND claimed_at < $2)"
    "  ORDER BY id LIMIT 1) "
    "RETURNING id, board, name, claimed, bytes, attempts";
// PostgreSQL: workers on several machines skip the rows another one has locked.
inline constexpr const char* kPostgresClaim =
    "UPDATE replays SET status = 'running', claimed_at = $1, attempts = attempts + 1 WHERE id = ("
    "  SELECT id FROM replays WHERE status = 'pending' OR (status = 'running' AND claimed_at < $2)"
    "  ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
    "RETURNING id, board, name, claimed, bytes, attempts";

// The verified entry: $1 board, $2 name, $3 score, $4 name key, $5 ban key, $6 replay id.
// Like a submission of that score, and it marks an equal unverified best as verified.
inline constexpr const char* kSqlitePutVerified =
    "INSERT INTO scores(board, name, score, reached, name_key, ban_key, verified, replay_id) "
    "SELECT $1, $2, $3, coalesce((SELECT max(reached) FROM scores WHERE board = $1 AND score = $3), 0) + 1, $4, "
    "  nullif($5, ''), 1, $6 "
    "WHERE NOT EXISTS (SELECT 1 FROM banned WHERE name_key = $4 OR ban_key = nullif($5, '')) "
    "ON CONFLICT(board, name_key, dup) DO UPDATE SET score = excluded.score, "
    "  reached = CASE WHEN excluded.score > scores.score THEN excluded.reached ELSE scores.reached END, "
    "  verified = 1, replay_id = excluded.replay_id "
    "WHERE excluded.score > scores.score OR (excluded.score = scores.score AND scores.verified = 0)";
// $7: the store's token in the change notice (the three public boards only: daily boards
// are read uncached).
inline constexpr const char* kPostgresPutVerified = R"sql(
WITH changed AS (
  INSERT INTO board_entries AS board (board, name, score, name_key, ban_key, verified, replay_id)
  SELECT $1, $2, $3, $4, nullif($5, ''), true, $6
  WHERE NOT EXISTS (SELECT 1 FROM banned_names WHERE name_key = $4 OR ban_key = nullif($5, ''))
  ON CONFLICT (board, name_key, dup) DO UPDATE
    SET score = excluded.score,
        reached = CASE WHEN excluded.score > board.score THEN excluded.reached ELSE board.reached END,
        updated_at = now(), verified = true, replay_id = excluded.replay_id
    WHERE excluded.score > board.score OR (excluded.score = board.score AND NOT board.verified)
  RETURNING 1)
SELECT CASE WHEN $1 NOT LIKE 'daily:%' THEN pg_notify('vaylo_board_changed', $1 || ':' || $7) END FROM changed
)sql";

inline constexpr const char* kSqliteTop =
    "SELECT name, score, verified, coalesce(replay_id, 0) FROM scores WHERE board = $1 "
    "ORDER BY score DESC, reached LIMIT $2";
inline constexpr const char* kPostgresTop =
    "SELECT name, score, CASE WHEN verified THEN 1 ELSE 0 END, coalesce(replay_id, 0) FROM board_entries "
    "WHERE board = $1 ORDER BY score DESC, reached LIMIT $2";
// $2: the list length less one.
inline constexpr const char* kSqliteLow =
    "SELECT score FROM scores WHERE board = $1 ORDER BY score DESC, reached LIMIT 1 OFFSET $2";
inline constexpr const char* kPostgresLow =
    "SELECT score FROM board_entries WHERE board = $1 ORDER BY score DESC, reached LIMIT 1 OFFSET $2";

// Removing a replay keeps its entry's score and mark; only the download goes.
inline constexpr const char* kSqliteUnlink = "UPDATE scores SET replay_id = NULL WHERE replay_id = $1";
inline constexpr const char* kPostgresUnlink = "UPDATE board_entries SET replay_id = NULL WHERE replay_id = $1";
inline constexpr const char* kRemove =
    "UPDATE replays SET bytes = NULL WHERE id = $1 AND bytes IS NOT NULL RETURNING id";
// Retention: replays no board entry shows.
inline constexpr const char* kSqliteRemoveOlder =
    "UPDATE replays SET bytes = NULL WHERE submitted_at < $1 AND bytes IS NOT NULL "
    "AND status NOT IN ('pending', 'running') "
    "AND NOT EXISTS (SELECT 1 FROM scores WHERE scores.replay_id = replays.id) RETURNING id";
inline constexpr const char* kPostgresRemoveOlder =
    "UPDATE replays SET bytes = NULL WHERE submitted_at < $1 AND bytes IS NOT NULL "
    "AND status NOT IN ('pending', 'running') "
    "AND NOT EXISTS (SELECT 1 FROM board_entries e WHERE e.replay_id = replays.id) RETURNING id";

}  // namespace vs::replay_sql
