// The accounts' statements (one text for both engines) and the store built on them.
// Each write that must not race is one statement: a commit updates the row only while
// its version is still the one the device read, and a link code is deleted by the
// statement that reads it, so a code works once even when two devices send it together.
#include "server/accounts/accounts_store.h"

#include <filesystem>

#include "server/accounts/database.h"
#include "server/accounts/tokens.h"

namespace vs::accounts {

namespace {

// RETURNING hands the generated id back as a row of the same statement, so CreateAccount needs no
// second query to learn it.
const Statement kCreateAccount{"acc_create", "INSERT INTO accounts(created_at) VALUES ($1) RETURNING id"};
// $4 fills both created_at and last_seen, so a fresh device counts as just seen and costs no
// kTouchDevice write for its first 300 seconds.
const Statement kAddDevice{"acc_add_device",
                           "INSERT INTO account_devices(account_id, token_hash, name, created_at, last_seen) "
                           "VALUES ($1, $2, $3, $4, $4) RETURNING id"};
const Statement kAuthenticate{"acc_auth",
                              "SELECT account_id, id, last_seen FROM account_devices WHERE token_hash = $1"};
const Statement kTouchDevice{"acc_touch", "UPDATE account_devices SET last_seen = $2 WHERE id = $1"};
// "Last seen" is kept to this many seconds: most requests then cost no write.
constexpr std::int64_t kLastSeenGrain = 300;
const Statement kAddLinkCode{"acc_add_code",
                             "INSERT INTO account_link_codes(code_hash, account_id, expires_at) VALUES ($1, $2, $3)"};
// The row goes even when it has expired, so expires_at is returned for RedeemLinkCode to judge
// after the delete.
const Statement kTakeLinkCode{"acc_take_code",
                              "DELETE FROM account_link_codes WHERE code_hash = $1 RETURNING account_id, expires_at"};
// The server's own secrets: every process on one database shares them; the first to
// need one makes it and the others read it.
const Statement kReadSecret{"acc_read_secret", "SELECT value FROM account_secrets WHERE name = $1"};
// DO NOTHING keeps the value stored first: a process that loses the race leaves the winner's key
// alone and has to read it back.
const Statement kAddSecret{"acc_add_secret",
                           "INSERT INTO account_secrets(name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING"};
constexpr const char* kLinkKeyName = "link_code_key";
const Statement kDropExpiredCodes{"acc_drop_codes", "DELETE FROM account_link_codes WHERE expires_at <= $1"};
const Statement kDevices{"acc_devices",
                         "SELECT id, name, created_at, last_seen FROM account_devices WHERE account_id = $1 "
                         "ORDER BY id"};
// Matching account_id as well as id means an account can remove only its own devices, whatever id
// is passed in.
const Statement kRevoke{"acc_revoke", "DELETE FROM account_devices WHERE account_id = $1 AND id = $2 RETURNING id"};
const Statement kAccountExists{"acc_exists", "SELECT 1 FROM accounts WHERE id = $1"};
const Statement kReadSave{"acc_read_save",
                          "SELECT bytes, played_ms, description, version FROM account_saves "
                          "WHERE account_id = $1 AND name = $2"};
// A name already taken gives no row instead of an error, which CommitSave reads as a refused
// commit.
const Statement kInsertSave{"acc_insert_save",
                            "INSERT INTO account_saves(account_id, name, bytes, played_ms, description, version, "
                            "updated_at) VALUES ($1, $2, $3, $4, $5, 1, $6) "
                            "ON CONFLICT (account_id, name) DO NOTHING RETURNING version"};
// $1 to $6 mean the same as in kInsertSave, and $7 is the base version. If two devices both send
// base 4, the first makes the row version 5 and the second matches nothing.
const Statement kUpdateSave{"acc_update_save",
                            "UPDATE account_saves SET bytes = $3, played_ms = $4, description = $5, "
                            "version = version + 1, updated_at = $6 "
                            "WHERE account_id = $1 AND name = $2 AND version = $7 RETURNING version"};
const Statement kSaveVersion{"acc_save_version",
                             "SELECT version FROM account_saves WHERE account_id = $1 AND name = $2"};
const Statement kDeleteSave{"acc_delete_save",
                            "DELETE FROM account_saves WHERE account_id = $1 AND name = $2 RETURNING version"};
const Statement kSaveNames{"acc_save_names", "SELECT name FROM account_saves WHERE account_id = $1 ORDER BY name"};
// A repeated unlock inserts nothing and returns no row, so the first unlocked_at stays.
const Statement kUnlock{"acc_unlock",
                        "INSERT INTO account_achievements(account_id, id, unlocked_at) VALUES ($1, $2, $3) "
                        "ON CONFLICT (account_id, id) DO NOTHING RETURNING id"};
const Statement kAchievements{"acc_achievements",
                              "SELECT id FROM account_achievements WHERE account_id = $1 ORDER BY id"};
const Statement kDeleteSaves{"acc_del_saves", "DELETE FROM account_saves WHERE account_id = $1"};
const Statement kDeleteAchievements{"acc_del_achievements", "DELETE FROM account_achievements WHERE account_id = $1"};
const Statement kDeleteCodes{"acc_del_codes", "DELETE FROM account_link_codes WHERE account_id = $1"};
const Statement kDeleteDevices{"acc_del_devices", "DELETE FROM account_devices WHERE account_id = $1"};
const Statement kDeleteAccount{"acc_del_account", "DELETE FROM accounts WHERE id = $1 RETURNING id"};
// PostgreSQL: the account's row held until the deletion commits, so that a row written for
// it meanwhile waits and is then refused (SQLite's write transaction holds the whole file).
const Statement kLockAccount{"acc_lock_account", "SELECT id FROM accounts WHERE id = $1 FOR UPDATE"};

// Parameters travel as text whatever their column type; the blob flag alone tells the engine that
// a value is raw bytes needing its own encoding.
Value V(std::int64_t n) { return {std::to_string(n)}; }
Value V(const std::string& s) { return {s}; }
Value Blob(const std::string& s) { return {s, true}; }

// std::stoll throws on text that is not a number, so use this only on integer columns that cannot
// be NULL.
std::int64_t Int(const std::string& s) { return std::stoll(s); }

}  // namespace

// The PostgreSQL engine prepares exactly this list and later runs statements by name alone, so a
// statement added above must be added here too.
const std::vector<Statement>& AllStatements() {
  static const std::vector<Statement> all = {
      kCreateAccount, kAddDevice,  kAuthenticate, kTouchDevice, kAddLinkCode, kTakeLinkCode, kDropExpiredCodes, kReadSecret, kAddSecret,
      kDevices,       kRevoke,     kAccountExists, kReadSave,   kInsertSave,   kUpdateSave,
      kSaveVersion,   kDeleteSave, kSaveNames,    kUnlock,      kAchievements, kDeleteSaves,
      kDeleteAchievements, kDeleteCodes, kDeleteDevices, kDeleteAccount, kLockAccount,
  };
  return all;
}

// The prefix of the URL picks the engine, and an unknown prefix throws rather than falling back to
// a file. The mustExist setting is consulted only for SQLite, where the database is a local path.
std::unique_ptr<AccountsStore> AccountsStore::Open(const std::string& databaseUrl, const std::string& dataDir,
                                                   const StoreSettings& settings) {
  if (databaseUrl.rfind("postgresql://", 0) == 0 || databaseUrl.rfind("postgres://", 0) == 0)
    return std::make_unique<AccountsStore>(OpenPostgresDatabase(databaseUrl, settings.timeLimit, settings.healthLimit));
  std::string path;
  // No URL means the default file in the data directory. Otherwise the 7 characters of "sqlite:"
  // are cut off, so "sqlite:/data/a.db" opens "/data/a.db".
  if (databaseUrl.empty())
    path = (std::filesystem::path(dataDir) / "vaylo-server.db").string();
  else if (databaseUrl.rfind("sqlite:", 0) == 0)
    path = databaseUrl.substr(7);
  else
    throw std::runtime_error("the accounts need a sqlite: or postgresql:// database");
  // This has to come before the open, because opening a SQLite database can create the missing
  // file.
  if (settings.mustExist && !std::filesystem::exists(path))
    throw std::runtime_error("no database at " + path + " (check --data-dir or --database; nothing was created)");
  return std::make_unique<AccountsStore>(OpenSqliteDatabase(path, settings.timeLimit));
}

AccountsStore::AccountsStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}
// Defined here and not in the header, where Database is only declared: unique_ptr needs the
// complete type to delete it.
AccountsStore::~AccountsStore() = default;

// The account comes first because the device row refers to its id. The caller passes the token
// already hashed; this code never sees the token itself.
Session AccountsStore::CreateAccount(const std::string& tokenHash, const std::string& deviceName, std::int64_t now) {
  auto account = db_->Run(kCreateAccount, {V(now)});
  // An insert that succeeds returns one row, so an empty result is reported like any other
  // database failure instead of being indexed.
  if (account.empty()) throw StoreUnavailable("the new account has no id");
  Session s{Int(account[0][0]), 0};
  auto device = db_->Run(kAddDevice, {V(s.account), V(tokenHash), V(deviceName), V(now)});
  if (device.empty()) throw StoreUnavailable("the new device has no id");
  s.device = Int(device[0][0]);
  return s;
}

// Looks the device up by its token's hash. A revoked device has no row any more, so its token gets
// the same nullopt as one that never existed.
std::optional<Session> AccountsStore::Authenticate(const std::string& tokenHash, std::int64_t now) {
  auto rows = db_->Run(kAuthenticate, {V(tokenHash)});
  if (rows.empty()) return std::nullopt;
  Session s{Int(rows[0][0]), Int(rows[0][1])};
  // With last_seen at 1000, a request at 1299 writes nothing and one at 1300 moves it to 1300.
  if (now - Int(rows[0][2]) >= kLastSeenGrain) db_->Run(kTouchDevice, {V(s.device), V(now)});
  return s;
}

// The lock is held across the database calls, so threads of this process fetch or make the key
// once. Later calls use the copy in memory. If anything throws, linkKey_ is still empty and the
// next call starts again.
std::string AccountsStore::CodeHash(const std::string& code) {
  std::lock_guard lock(keyMutex_);
  if (linkKey_.empty()) {
    auto rows = db_->Run(kReadSecret, {V(std::string(kLinkKeyName))});
    if (rows.empty()) {
      // 256 random bits; another process may store its own first, and then both use that one.
      db_->Run(kAddSecret, {V(std::string(kLinkKeyName)), V(NewDeviceToken())});
      // Read back instead of using the value just generated: if another process stored its key
      // first, hashing with ours would give codes the other processes cannot match.
      rows = db_->Run(kReadSecret, {V(std::string(kLinkKeyName))});
    }
    // A missing or short key stops here, before it is cached, so no code is ever hashed under it.
    if (rows.empty() || rows[0][0].size() < 32) throw StoreUnavailable("the link codes' key cannot be kept");
    linkKey_ = rows[0][0];
  }
  // The same code under the same key gives the same text, which lets kTakeLinkCode find the row by
  // plain equality.
  return HmacHex(linkKey_, code);
}

// Must hash exactly as RedeemLinkCode does, so both go through CodeHash and both need the code in
// the same normal form.
void AccountsStore::AddLinkCode(std::int64_t account, const std::string& code, std::int64_t expiresAt) {
  db_->Run(kAddLinkCode, {V(CodeHash(code)), V(account), V(expiresAt)});
}

std::optional<Session> AccountsStore::RedeemLinkCode(const std::string& code, const std::string& tokenHash,
                                                     const std::string& deviceName, std::int64_t now) {
  // Worked out first, so that a failure to get the key throws before any code has been deleted.
  const std::string codeHash = CodeHash(code);
  // Clears the expired codes of every account, not just this one, so codes nobody entered do not
  // pile up.
  db_->Run(kDropExpiredCodes, {V(now)});
  auto rows = db_->Run(kTakeLinkCode, {V(codeHash)});
  // The bound is the same as in kDropExpiredCodes: a code with expires_at 1600 works at 1599 and
  // is refused at 1600. An unknown, used or expired code gives the same nullopt.
  if (rows.empty() || Int(rows[0][1]) <= now) return std::nullopt;
  Session s{Int(rows[0][0]), 0};
  auto device = db_->Run(kAddDevice, {V(s.account), V(tokenHash), V(deviceName), V(now)});
  if (device.empty()) throw StoreUnavailable("the new device has no id");
  s.device = Int(device[0][0]);
  return s;
}

// Device is filled by position, so the column order of kDevices must follow the order of its
// fields.
std::vector<Device> AccountsStore::Devices(std::int64_t account) {
  std::vector<Device> out;
  for (const Row& r : db_->Run(kDevices, {V(account)})) out.push_back({Int(r[0]), r[1], Int(r[2]), Int(r[3])});
  return out;
}

// The returned row is the only sign of a deletion; false covers both an unknown device and one of
// another account.
bool AccountsStore::RevokeDevice(std::int64_t account, std::int64_t device) {
  return !db_->Run(kRevoke, {V(account), V(device)}).empty();
}

bool AccountsStore::AccountExists(std::int64_t account) { return !db_->Run(kAccountExists, {V(account)}).empty(); }

// The columns of kReadSave are in the field order of SavedGame, bytes first and version last; keep
// the two in step.
std::optional<SavedGame> AccountsStore::ReadSave(std::int64_t account, const std::string& name) {
  auto rows = db_->Run(kReadSave, {V(account), V(name)});
  if (rows.empty()) return std::nullopt;
  return SavedGame{rows[0][0], Int(rows[0][1]), rows[0][2], Int(rows[0][3])};
}

// The base version chooses between insert and update, and a returned row means the write happened.
// Base 0 with no save gives {true, 1}; base 3 over a stored 3 gives {true, 4}; base 3 over a
// stored 4 gives {false, 4}; base 3 with no save gives {false, 0}. The version inside `save` is
// not used.
CommitResult AccountsStore::CommitSave(std::int64_t account, const std::string& name, std::int64_t baseVersion,
                                       const SavedGame& save, std::int64_t now) {
  std::vector<Row> rows;
  if (baseVersion == 0)
    rows = db_->Run(kInsertSave, {V(account), V(name), Blob(save.bytes), V(save.playedMs), V(save.description), V(now)});
  else
    rows = db_->Run(kUpdateSave, {V(account), V(name), Blob(save.bytes), V(save.playedMs), V(save.description), V(now),
                                  V(baseVersion)});
  if (!rows.empty()) return {true, Int(rows[0][0])};
  // This is a separate query after the refusal, so it reports the version held now, which may
  // already be later than the one that caused the refusal, or 0 if the save was deleted in
  // between.
  auto current = db_->Run(kSaveVersion, {V(account), V(name)});
  return {false, current.empty() ? 0 : Int(current[0][0])};
}

// Takes no base version: the save is removed whatever version it has reached. A later commit must
// then use base 0 and starts again at version 1.
bool AccountsStore::DeleteSave(std::int64_t account, const std::string& name) {
  return !db_->Run(kDeleteSave, {V(account), V(name)}).empty();
}

std::vector<std::string> AccountsStore::SaveNames(std::int64_t account) {
  std::vector<std::string> out;
  for (const Row& r : db_->Run(kSaveNames, {V(account)})) out.push_back(r[0]);
  return out;
}

bool AccountsStore::Unlock(std::int64_t account, const std::string& achievement, std::int64_t now) {
  return !db_->Run(kUnlock, {V(account), V(achievement), V(now)}).empty();
}

std::vector<std::string> AccountsStore::Achievements(std::int64_t account) {
  std::vector<std::string> out;
  for (const Row& r : db_->Run(kAchievements, {V(account)})) out.push_back(r[0]);
  return out;
}

void AccountsStore::DeleteAccount(std::int64_t account) {
  // One transaction: a failure part-way deletes nothing (the player can ask again), and a
  // request of the account still under way cannot leave a saved game, code or achievement
  // behind: before the commit it is deleted with the rest (or makes the deletion fail),
  // after it the database refuses a row for an account that is gone.
  std::vector<Database::Step> steps;
  // The lock has to be the first step, since it only holds back rows written after it is taken.
  if (db_->EngineName() == "postgresql") steps.push_back({&kLockAccount, {V(account)}});
  // The accounts row goes last because the other tables refer to it by foreign key, and deleting
  // it earlier would be refused. The steps keep pointers to the statements, which works because
  // those are constants of this file.
  for (const Statement* st : {&kDeleteSaves, &kDeleteAchievements, &kDeleteCodes, &kDeleteDevices, &kDeleteAccount})
    steps.push_back({st, {V(account)}});
  db_->RunTogether(steps);
}

bool AccountsStore::Healthy() { return db_->Healthy(); }
std::string AccountsStore::EngineName() const { return db_->EngineName(); }

}  // namespace vs::accounts
