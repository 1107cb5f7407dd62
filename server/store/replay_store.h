// The replays the server verifies, in the boards' database (both engines): each kept
// with its board, nickname, claimed score, status and bytes; the verified entries they
// put on the boards; the daily boards; and the server's own secrets (the run tickets'
// key). The tables come with the boards' schema (version 3).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace vs {

// A board as the replays name it: "normal", "rain", "campaign" or "daily:YYYY-MM-DD".
std::string DailyBoardKey(const std::string& day);

// What becomes of a replay: waiting for a verifier (pending; running while one plays
// it), verified, rejected, unverifiable (kept, never verified).
struct ReplayStatus {
  std::string status;
  std::string reason;
};

struct NewReplay {
  std::string board;   // the board key
  std::string name;    // the normalised nickname
  std::int64_t claimed = 0;
  std::string bytes;   // the replay file
  std::string nonce;   // of its run ticket: a ticket is used once
  std::string status;  // "pending" or "unverifiable"
  std::string reason;
  std::int64_t nowMs = 0;
};

// A replay handed to a verifier.
struct ClaimedReplay {
  std::int64_t id = 0;
  std::string board;
  std::string name;
  std::int64_t claimed = 0;
  std::string bytes;
  int attempts = 0;  // this one included
};

struct ReplayListing {
  std::int64_t id = 0;
  std::string status, reason, board, name;
  std::int64_t claimed = 0;
  std::int64_t submittedMs = 0;
  std::int64_t bytes = 0;  // size; 0 once removed
};

class ReplayStore {
 public:
  virtual ~ReplayStore() = default;

  // The named secret, made from `fresh` by the first process to need it. Throws StoreUnavailable.
  virtual std::string Secret(const std::string& name, const std::string& fresh) = 0;

  // Keeps a replay; its id, or nullopt when its ticket was used before (nothing written).
  // Durable when it returns.
  virtual std::optional<std::int64_t> Add(const NewReplay& replay) = 0;
  // Replays waiting for a verifier or being verified.
  virtual int Waiting() = 0;
  // Takes the oldest pending replay (or one whose verifier has held it since before
  // `staleBeforeMs`: it died) for a verifier; on PostgreSQL two workers never take the same.
  virtual std::optional<ClaimedReplay> Claim(std::int64_t nowMs, std::int64_t staleBeforeMs) = 0;
  // Gives a claimed replay back to the queue (its verifier failed on its own account).
  virtual void Release(std::int64_t id) = 0;
  // The verifier's answer. A verified replay's entry is put on its board first (like a
  // submission of its score, marked verified); returns whether the board changed.
  virtual bool Finish(const ClaimedReplay& replay, const ReplayStatus& result, std::int64_t nowMs) = 0;

  virtual std::optional<ReplayStatus> Status(std::int64_t id) = 0;
  // The kept bytes and board key; nullopt when unknown or removed.
  virtual std::optional<std::pair<std::string, std::string>> Bytes(std::int64_t id) = 0;

  // The best `limit` entries of a board key with their marks, best first.
  virtual std::vector<Entry> Top(const std::string& board, int limit) = 0;
  // The score at place `listLength` (what a best must beat to enter); 0 while fewer.
  virtual std::int64_t Low(const std::string& board, int listLength) = 0;

  // Operators: the newest replays first; removal of one (its bytes: the entry it put on
  // a board keeps its score and mark, without a replay to download); removal of the
  // bytes of every replay submitted before `beforeMs` that no board entry shows.
  virtual std::vector<ReplayListing> List(int limit) = 0;
  virtual bool Remove(std::int64_t id) = 0;
  virtual int RemoveOlder(std::int64_t beforeMs) = 0;
};

// The replays of the database a setting names (as OpenStore; the schema must be there:
// open the Store first).
std::unique_ptr<ReplayStore> OpenReplayStore(const std::string& databaseUrl, const std::string& dataDir,
                                             const StoreSettings& settings);
std::unique_ptr<ReplayStore> OpenSqliteReplays(const std::string& path, const StoreSettings& settings);
std::unique_ptr<ReplayStore> OpenPostgresReplays(const std::string& url, const StoreSettings& settings);

}  // namespace vs
