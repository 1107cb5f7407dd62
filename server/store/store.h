// The leaderboard server's storage: one interface, two engines behind it (SQLite in a
// file of the data directory, PostgreSQL for several server processes on one database).
// Every statement binds its values; nothing from a request is ever spliced into SQL.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vs {

// The game's three public boards.
enum class Board { Normal, Rain, Campaign };
inline constexpr Board kBoards[] = {Board::Normal, Board::Rain, Board::Campaign};
// "normal", "rain", "campaign": the names used in the database, the admin command and metrics.
const char* BoardName(Board b);
std::optional<Board> BoardFromName(const std::string& name);

struct Entry {
  std::string name;  // normalised, as first submitted under its name key
  std::int64_t score = 0;
  bool verified = false;       // put there by a replay the server played again
  std::int64_t replayId = 0;   // the kept replay behind it; 0 when none
  bool operator==(const Entry&) const = default;
};

// The database did not answer, is locked, or refused a statement: the request gets 503
// and the server keeps running.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;

  // Keeps the name's best on the board: inserts a new name, raises a lower best, and
  // leaves an equal or higher one untouched (so ties keep the earlier holder first).
  // Names compare by nickname::SameNameKey: a look-alike of a listed name (another case,
  // Cyrillic for Latin) is that name, and the listed spelling stays.
  // A banned name is never written. Returns true when the board changed. Durable when it returns (a kill -9 after it
  // loses nothing). Throws StoreUnavailable.
  virtual bool Submit(Board board, const std::string& name, std::int64_t score) = 0;

  // The best `limit` entries, best first; equal scores in the order they were reached.
  // An index scan, whatever the size of the board. Throws StoreUnavailable.
  virtual std::vector<Entry> Top(Board board, int limit) = 0;

  // Moderation: removes the name (with its look-alikes) from one board; returns whether
  // it was there.
  virtual bool Remove(Board board, const std::string& name) = 0;
  // Bans a name: removes it from every board; later submissions under it are refused.
  // A ban covers every name with its name key or its nickname::BanKey (the letters of its
  // skeleton: "Mallory" bans "mallory", "M.a.l.l.o.r.y" and "Маllory 2"). Returns the
  // number of entries removed.
  virtual int Ban(const std::string& name) = 0;
  virtual bool IsBanned(const std::string& name) = 0;

  // Whether the database answers right now (the health endpoint), within a short limit.
  virtual bool Healthy() = 0;
  // Whether it would take a submission right now: makes a small write that no board
  // sees, within a short limit. When not, `why` says what failed.
  virtual bool CanWrite(std::string& why) = 0;

  // Called (from any thread) when another process may have changed a board, for engines
  // that can tell (PostgreSQL LISTEN/NOTIFY); engines that cannot never call it.
  virtual void OnExternalChange(std::function<void(Board)> callback) { (void)callback; }

  // "sqlite" or "postgresql", for logs and metrics.
  virtual std::string EngineName() const = 0;
};

struct StoreSettings {
  // The longest any database call may take (SQLite: waiting for a lock; PostgreSQL: a
  // statement, a lock, waiting for a pooled connection, an answer); past it the call
  // throws StoreUnavailable. Health checks use the shorter healthLimit.
  std::chrono::milliseconds timeLimit{2000};
  std::chrono::milliseconds healthLimit{1000};
  // Refuse to create anything: the database (and its folder) must be there already.
  bool mustExist = false;
};

// Opens the store a database setting names: empty → SQLite in `dataDir`/vaylo-server.db;
// "sqlite:PATH" → SQLite at PATH; "postgresql://…" or "postgres://…" → PostgreSQL.
// Runs the schema migrations. Throws std::runtime_error with a clear message when the
// database cannot be opened, is missing while `mustExist`, or its schema is newer than
// this server knows.
std::unique_ptr<Store> OpenStore(const std::string& databaseUrl, const std::string& dataDir,
                                 const StoreSettings& settings = {});

}  // namespace vs
