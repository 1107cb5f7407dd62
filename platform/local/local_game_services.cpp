// LocalGameServices: requests decided when made, carried out and answered from Poll.
// Saved games are plain files with their metadata beside them; conflicting commits are
// kept side by side until an open resolves them.
#include "platform/local/local_game_services.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/local/local_files.h"

namespace eng {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Saved-game names become file names: keep them to a safe alphabet.
bool ValidSaveName(const std::string& name) {
  // Because a leading dot is refused, so are "." and "..", and the alphabet below has no slash, so
  // an accepted name is one path component directly under saves/.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  // The service's own files beside a saved game are not saved games.
  if (name.find(".conflict-") != std::string::npos || name.find(".meta.json") != std::string::npos ||
      name.find(".deleted") != std::string::npos)
    return false;
  // An empty range would satisfy all_of, which is why the empty name is refused first. The
  // explicit ranges admit ASCII only, whatever the locale.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// The operator += appends to the file name itself, where / would start a new component:
// saves/slot1 gives saves/slot1.meta.json, and saves/slot1.conflict-2 gives
// saves/slot1.conflict-2.meta.json.
fs::path MetaPath(fs::path bytesPath) {
  bytesPath += ".meta.json";
  return bytesPath;
}

// Followed by a number in the file name. ValidSaveName refuses names containing this text, so the
// two must be changed together.
const char kConflictMark[] = ".conflict-";

// One stored version of a saved game, as its metadata describes it.
struct Version {
  fs::path bytes;
  double playedSeconds = 0;
  // UTC text of fixed width from IsoTimeNow, so comparing two of them as strings compares the
  // times. An empty one sorts before them all.
  std::string modified;
  std::uint64_t revision = 0;
};

// Missing or mistyped metadata is not an error: the member concerned keeps its default. Such a
// version loses to any with a positive played time or a time stamp, and counts as revision 0.
Version ReadVersion(const fs::path& bytes) {
  Version v{bytes, 0, "", 0};
  if (auto meta = ReadJsonFile(MetaPath(bytes)); meta && meta->is_object()) {
    const auto played = meta->find("playedSeconds");
    if (played != meta->end() && played->is_number()) v.playedSeconds = played->get<double>();
    const auto modified = meta->find("modified");
    if (modified != meta->end() && modified->is_string()) v.modified = modified->get<std::string>();
    const auto revision = meta->find("revision");
    if (revision != meta->end() && revision->is_number_unsigned()) v.revision = revision->get<std::uint64_t>();
  }
  return v;
}

}  // namespace

// Both constructors end in the one below; this one only appends "services" to the data directory.
LocalGameServices::LocalGameServices(fs::path dataDir, LocalServicesSettings settings)
    : LocalGameServices(ServicesFolder{std::move(dataDir) / "services"}, settings) {}

LocalGameServices::LocalGameServices(ServicesFolder folder, LocalServicesSettings settings)
    : dir_(std::move(folder.path)), settings_(settings) {
  std::error_code ec;
  fs::create_directories(dir_ / "saves", ec);
  // Runs after settings_ was filled from the argument, so members named in settings.json win over
  // those given in code.
  ReadSettingsFile();
  if (auto account = ReadJsonFile(dir_ / "account.json"); account && account->is_object()) {
    lastSessionSignedIn_ = account->value("signedIn", false);
  }
  LoadAchievements();
}

void LocalGameServices::ReadSettingsFile() {
  auto file = ReadJsonFile(dir_ / "settings.json");
  if (!file || !file->is_object()) return;
  // Members of the wrong type are ignored, so a typo never changes another setting.
  if (auto it = file->find("latency"); it != file->end() && it->is_number() && it->get<double>() >= 0)
    settings_.latency = it->get<double>();
  // Each JSON name is paired with a pointer to the member it sets, so a new boolean setting needs
  // only a row here and its field.
  const std::pair<const char*, bool LocalServicesSettings::*> flags[] = {
      {"offline", &LocalServicesSettings::offline},       {"signInFails", &LocalServicesSettings::signInFails},
      {"openFails", &LocalServicesSettings::openFails},   {"readFails", &LocalServicesSettings::readFails},
      {"commitFails", &LocalServicesSettings::commitFails}};
  for (const auto& [key, member] : flags)
    if (auto it = file->find(key); it != file->end() && it->is_boolean()) settings_.*member = it->get<bool>();
}

// The due time counts from the last Poll, not from a clock read here: with now_ at 10 and a
// latency of 0.2 the callback is due at 10.2. A negative latency counts as zero, and even then
// delivery waits for a Poll.
void LocalGameServices::Later(std::function<void()> deliver) {
  queue_.push_back(Pending{now_ + std::max(0.0, settings_.latency), nextSeq_++, std::move(deliver)});
}

void LocalGameServices::Poll(double realtime) {
  now_ = realtime;
  std::vector<Pending> due;
  // Requests still waiting move to the front and those due to the back, so the tail can be cut off
  // in one piece.
  auto split = std::stable_partition(queue_.begin(), queue_.end(), [&](const Pending& p) { return p.due > realtime; });
  std::move(split, queue_.end(), std::back_inserter(due));
  // The due requests leave queue_ before any callback runs. A callback that calls Later then
  // appends to queue_ without disturbing the loop over due.
  queue_.erase(split, queue_.end());
  // Latency can change between requests, so a later request may be due first. Equal due times fall
  // back to the order in which the requests were made.
  std::sort(due.begin(), due.end(),
            [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  // Callbacks may make new requests; those wait for a later Poll.
  for (Pending& p : due) p.deliver();
}

void LocalGameServices::WriteAccount() const {
  json account = {{"signedIn", signedIn_}, {"lastSignIn", IsoTimeNow()}};
  // While signed out, the earlier sign-in time is carried over from the old file, so signing out
  // or failing to sign in does not count as a new sign-in.
  if (auto old = ReadJsonFile(dir_ / "account.json"); old && old->is_object() && !signedIn_) {
    account["lastSignIn"] = old->value("lastSignIn", std::string());
  }
  ReplaceFile(dir_ / "account.json", account.dump(1) + "\n");
}

void LocalGameServices::LoadAchievements() {
  const fs::path path = dir_ / "achievements.json";
  auto text = ReadFileText(path);
  if (!text) return;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // takes the same branch as JSON of the wrong shape.
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) {
    // Keep the unreadable file aside rather than overwrite it at the next unlock.
    std::error_code ec;
    fs::rename(path, dir_ / "achievements.json.bad", ec);
    return;
  }
  // An entry whose time is not a string still counts as unlocked, with an empty time.
  for (const auto& [id, when] : j.items()) achievements_[id] = when.is_string() ? when.get<std::string>() : "";
}

void LocalGameServices::WriteAchievements() const {
  json j = json::object();
  for (const auto& [id, when] : achievements_) j[id] = when;
  // The replace handler writes U+FFFD for invalid UTF-8 in an identifier, where the default
  // handler would throw.
  ReplaceFile(dir_ / "achievements.json", j.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
}

std::vector<std::string> LocalGameServices::UnlockedAchievements() const {
  std::vector<std::string> ids;
  for (const auto& [id, when] : achievements_) ids.push_back(id);
  return ids;
}

// The answer is fixed from the settings now, but signedIn_ changes only at delivery. A saved-game
// request made between the two still gets AuthError if the client was signed out.
void LocalGameServices::SignIn(std::function<void(bool)> done) {
  const bool ok = !settings_.offline && !settings_.signInFails;
  Later([this, ok, done = std::move(done)] {
    signedIn_ = ok;
    if (ok) lastSessionSignedIn_ = true;
    WriteAccount();
    if (done) done(ok);
  });
}

// Takes effect at once, without Later. Saved-game requests already queued keep the status they
// were given when made.
void LocalGameServices::SignOut() {
  signedIn_ = false;
  lastSessionSignedIn_ = false;
  WriteAccount();
}

void LocalGameServices::ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) {
  const bool ok = !settings_.offline && signedIn_ && !id.empty();
  Later([this, ok, id, progress, done = std::move(done)] {
    // Progress below 100 is answered with success but not stored: a report of 50 calls done(true)
    // and changes no file. A repeated unlock keeps the first time.
    if (ok && progress >= 100.0 && !achievements_.count(id)) {
      achievements_[id] = IsoTimeNow();
      WriteAchievements();
    }
    if (done) done(ok);
  });
}

// The order decides which failure is reported when several apply: offline and signed out together
// give Timeout.
RequestStatus LocalGameServices::Gate() const {
  if (settings_.offline) return RequestStatus::Timeout;
  if (!signedIn_) return RequestStatus::AuthError;
  if (!savedGames_) return RequestStatus::InternalError;
  return RequestStatus::Success;
}

// Joins without checking, so a name must have passed ValidSaveName before it gets here.
fs::path LocalGameServices::SavePath(const std::string& name) const { return dir_ / "saves" / name; }

void LocalGameServices::OpenSavedGame(const std::string& name, bool forDelete,
                                      std::function<void(RequestStatus, SavedGameHandle)> done) {
  RequestStatus status = Gate();
  // Each further check runs only while the status is still Success, so the first failure found is
  // the one reported.
  if (status == RequestStatus::Success && !ValidSaveName(name)) status = RequestStatus::BadInput;
  if (status == RequestStatus::Success && settings_.openFails) status = RequestStatus::InternalError;
  Later([this, status, name, forDelete, done = std::move(done)] {
    SavedGameHandle handle{name, status == RequestStatus::Success, 0};
    // Resolving at delivery gives the handle the revision current at that moment. A failed open
    // touches no saved game and leaves the revision at 0.
    if (handle.valid) handle.revision = ResolveConflicts(name, forDelete);
    if (done) done(status, handle);
  });
}

// Gathers the saved game and its conflicting commits, picks one, moves it to the plain name and
// removes the rest. Without conflicts nothing is written, and a name with no files gives revision
// 0.
std::uint64_t LocalGameServices::ResolveConflicts(const std::string& name, bool longestPlayed) {
  std::vector<Version> versions;
  std::error_code ec;
  if (fs::exists(SavePath(name), ec)) versions.push_back(ReadVersion(SavePath(name)));
  const std::string prefix = name + kConflictMark;
  std::vector<fs::path> conflicts;
  for (const auto& entry : fs::directory_iterator(dir_ / "saves", ec)) {
    const std::string file = entry.path().filename().string();
    // Searching with rfind at position 0 tests for the prefix only at the start. Metadata files
    // are skipped because ReadVersion finds them through their bytes.
    if (file.rfind(prefix, 0) == 0 && file.find(".meta.json") == std::string::npos) conflicts.push_back(entry.path());
  }
  if (conflicts.empty()) return versions.empty() ? 0 : versions.front().revision;
  // In the order they were committed: by the number after the mark.
  auto number = [&prefix](const fs::path& p) { return std::strtoull(p.filename().string().c_str() + prefix.size(), nullptr, 10); };
  std::sort(conflicts.begin(), conflicts.end(), [&](const fs::path& x, const fs::path& y) { return number(x) < number(y); });
  for (const fs::path& c : conflicts) versions.push_back(ReadVersion(c));
  // The winner: the longest played (ties keep the earlier), or the most recently saved
  // (a conflict is always committed after the saved game it conflicts with, so ties go
  // to the later).
  std::size_t best = 0;
  std::uint64_t newest = 0;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    newest = std::max(newest, versions[i].revision);
    const Version& v = versions[i];
    const Version& b = versions[best];
    // With played times 50, 80 and 80 the second version wins when deleting, since only a strictly
    // longer time replaces the best. With equal time stamps the last one wins in the other mode.
    if (longestPlayed ? v.playedSeconds > b.playedSeconds : v.modified >= b.modified) best = i;
  }
  // The winner becomes the saved game, with a revision above every one handed out, so a
  // handle opened before this resolution conflicts again rather than overwrite it.
  const Version winner = versions[best];
  // If a conflicting commit won, its bytes and metadata are renamed over those of the saved game.
  if (winner.bytes != SavePath(name)) {
    fs::rename(winner.bytes, SavePath(name), ec);
    fs::rename(MetaPath(winner.bytes), MetaPath(SavePath(name)), ec);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    // The plain path is skipped even when its old version lost, because after the rename above it
    // holds the winner.
    if (i == best || versions[i].bytes == SavePath(name)) continue;
    fs::remove(versions[i].bytes, ec);
    fs::remove(MetaPath(versions[i].bytes), ec);
  }
  // With the saved game at revision 4 and a conflict that was based on 3, the result is 5, so
  // handles opened at 3 or 4 both differ from it.
  const std::uint64_t revision = newest + 1;
  // Starts from the winner's own metadata so that its played time, description and time stamp
  // survive; only the revision is replaced.
  json meta = json::object();
  if (auto old = ReadJsonFile(MetaPath(SavePath(name))); old && old->is_object()) meta = *old;
  meta["revision"] = revision;
  ReplaceFile(MetaPath(SavePath(name)), meta.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
  return revision;
}

void LocalGameServices::ReadSavedGame(const SavedGameHandle& h,
                                      std::function<void(RequestStatus, std::string)> done) {
  RequestStatus status = Gate();
  if (status == RequestStatus::Success && (!h.valid || !ValidSaveName(h.name))) status = RequestStatus::BadInput;
  if (status == RequestStatus::Success && settings_.readFails) status = RequestStatus::InternalError;
  Later([this, status, name = h.name, done = std::move(done)] {
    std::string bytes;
    RequestStatus result = status;
    if (result == RequestStatus::Success) {
      std::error_code ec;
      if (fs::exists(SavePath(name), ec)) {
        // A saved game opened but never committed reads as empty.
        auto text = ReadFileText(SavePath(name));
        if (text) {
          bytes = std::move(*text);
        } else {
          // A file that exists but cannot be read is reported as an error, so the caller does not
          // take it for a new, empty saved game.
          result = RequestStatus::InternalError;
        }
      }
    }
    if (done) done(result, std::move(bytes));
  });
}

void LocalGameServices::CommitSavedGame(const SavedGameHandle& h, double playedSeconds, const std::string& description,
                                        const std::string& bytes, std::function<void(RequestStatus)> done) {
  RequestStatus status = Gate();
  if (status == RequestStatus::Success && (!h.valid || !ValidSaveName(h.name))) status = RequestStatus::BadInput;
  if (status == RequestStatus::Success && settings_.commitFails) status = RequestStatus::InternalError;
  // Everything is captured by value, since the handle and the bytes are references that may be
  // gone by the time Poll delivers.
  Later([this, status, name = h.name, opened = h.revision, playedSeconds, description, bytes,
         done = std::move(done)] {
    RequestStatus result = status;
    if (result == RequestStatus::Success) {
      std::error_code ec;
      const bool exists = fs::exists(SavePath(name), ec);
      const std::uint64_t current = exists ? ReadVersion(SavePath(name)).revision : 0;
      json meta = {{"playedSeconds", playedSeconds},
                   {"description", description},
                   {"modified", IsoTimeNow()},
                   {"revision", current + 1}};
      fs::path target = SavePath(name);
      // If two clients open at revision 3 and one commits, the saved game is at 4 and the other's
      // commit lands here. A commit does not update the caller's handle, so a second commit
      // through the same handle conflicts too.
      if (exists && opened != current) {
        // Another client committed since this one opened: keep both until the next open.
        int n = 1;
        while (fs::exists(SavePath(name + kConflictMark + std::to_string(n)), ec)) ++n;
        target = SavePath(name + kConflictMark + std::to_string(n));
        // A conflicting commit records the revision it was based on; ResolveConflicts later gives
        // the winner a new one.
        meta["revision"] = opened;
      }
      // The bytes go first and the metadata follows only if they were written, so a failed write
      // of the bytes leaves the old metadata in place.
      bool ok = ReplaceFile(target, bytes) &&
                ReplaceFile(MetaPath(target), meta.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
      if (!ok) result = RequestStatus::InternalError;
    }
    if (done) done(result);
  });
}

// Answers at once from the metadata alone, without Gate, so it also works offline or signed out.
// Conflicting commits are not considered, and both outputs stay untouched on false.
bool LocalGameServices::SavedGameInfo(const std::string& name, double& playedSeconds, std::string& description) const {
  if (!ValidSaveName(name)) return false;
  auto meta = ReadJsonFile(MetaPath(SavePath(name)));
  if (!meta || !meta->is_object()) return false;
  playedSeconds = meta->value("playedSeconds", 0.0);
  description = meta->value("description", std::string());
  return true;
}

// Acts immediately and has no callback, so a refused deletion is silent.
void LocalGameServices::DeleteSavedGame(const SavedGameHandle& h) {
  if (Gate() != RequestStatus::Success || !h.valid || !ValidSaveName(h.name)) return;
  std::error_code ec;
  // The bytes are kept aside first (the newest deleted copy only), never read as a save.
  fs::path kept = SavePath(h.name);
  kept += ".deleted";
  if (fs::exists(SavePath(h.name), ec)) fs::rename(SavePath(h.name), kept, ec);
  fs::remove(SavePath(h.name), ec);
  fs::remove(MetaPath(SavePath(h.name)), ec);
  // Conflicting versions committed since the open go with it.
  const std::string prefix = h.name + kConflictMark;
  // Paths are collected before removal because a directory iterator need not behave predictably
  // when entries vanish under it. Unlike in ResolveConflicts, metadata files are meant to match
  // the prefix here.
  std::vector<fs::path> conflicts;
  for (const auto& entry : fs::directory_iterator(dir_ / "saves", ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) conflicts.push_back(entry.path());
  for (const fs::path& p : conflicts) fs::remove(p, ec);
}

}  // namespace eng
