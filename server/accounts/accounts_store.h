// What the server keeps for the game-services accounts: anonymous accounts, the devices
// (one token each, kept only as a SHA-256 hash), one-time link codes (kept only as an
// HMAC under a key the database keeps too), saved games with a version number, and
// achievements. One class over either engine (SQLite or PostgreSQL);
// every statement binds its values.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace vs::accounts {

struct Device {
  std::int64_t id = 0;
  std::string name;
  std::int64_t createdAt = 0;  // Unix seconds
  std::int64_t lastSeen = 0;
};

struct Session {
  std::int64_t account = 0;
  std::int64_t device = 0;
};

struct SavedGame {
  std::string bytes;
  std::int64_t playedMs = 0;
  std::string description;
  std::int64_t version = 0;  // 1 for the first commit, one more for each later one
};

struct CommitResult {
  bool committed = false;
  std::int64_t version = 0;  // the new version, or (refused) the one the server holds; 0: none
};

// A small SQL connection: SQLite or PostgreSQL. Statements are written once with $1..$n
// placeholders; a parameter marked blob is raw bytes.
class Database;

class AccountsStore {
 public:
  // Opens the accounts' tables in the boards' database (the same setting) and runs their
  // migrations. Throws std::runtime_error as OpenStore does.
  static std::unique_ptr<AccountsStore> Open(const std::string& databaseUrl, const std::string& dataDir,
                                             const StoreSettings& settings);
  explicit AccountsStore(std::unique_ptr<Database> db);
  ~AccountsStore();

  // Every call below throws StoreUnavailable when the database fails.
  Session CreateAccount(const std::string& tokenHash, const std::string& deviceName, std::int64_t now);
  std::optional<Session> Authenticate(const std::string& tokenHash, std::int64_t now);
  // `code` in its normal form (NormaliseLinkCode); only its HMAC is stored.
  void AddLinkCode(std::int64_t account, const std::string& code, std::int64_t expiresAt);
  // Uses up the code (whether or not it is still valid) and joins a new device to its
  // account; nullopt when there was no such valid code.
  std::optional<Session> RedeemLinkCode(const std::string& code, const std::string& tokenHash,
                                        const std::string& deviceName, std::int64_t now);
  std::vector<Device> Devices(std::int64_t account);
  bool RevokeDevice(std::int64_t account, std::int64_t device);
  bool AccountExists(std::int64_t account);

  std::optional<SavedGame> ReadSave(std::int64_t account, const std::string& name);
  // Writes the saved game when the server's version is still `baseVersion` (0: none yet).
  CommitResult CommitSave(std::int64_t account, const std::string& name, std::int64_t baseVersion,
                          const SavedGame& save, std::int64_t now);
  bool DeleteSave(std::int64_t account, const std::string& name);
  std::vector<std::string> SaveNames(std::int64_t account);

  // True when it was not unlocked before.
  bool Unlock(std::int64_t account, const std::string& achievement, std::int64_t now);
  std::vector<std::string> Achievements(std::int64_t account);

  // Removes the account, its devices, codes, saved games and achievements, all at once.
  void DeleteAccount(std::int64_t account);

  bool Healthy();
  std::string EngineName() const;

 private:
  // A code's stored form: its HMAC under the database's link-code key, which is made
  // (once, by whichever server process comes first) on the first use.
  std::string CodeHash(const std::string& code);

  std::unique_ptr<Database> db_;
  std::mutex keyMutex_;
  std::string linkKey_;  // empty until read from the database; never logged
};

}  // namespace vs::accounts
