// LocalGameServices: requests decided when made, carried out and answered from Poll.
#include "platform/local/local_game_services.h"

#include <algorithm>
#include <system_error>

#include "platform/local/local_files.h"

namespace eng {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Saved-game names become file names: keep them to a safe alphabet.
bool ValidSaveName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

}  // namespace

LocalGameServices::LocalGameServices(fs::path dataDir, LocalServicesSettings settings)
    : dir_(std::move(dataDir) / "services"), settings_(settings) {
  std::error_code ec;
  fs::create_directories(dir_ / "saves", ec);
  if (auto account = ReadJsonFile(dir_ / "account.json"); account && account->is_object()) {
    lastSessionSignedIn_ = account->value("signedIn", false);
  }
  LoadAchievements();
}

void LocalGameServices::Later(std::function<void()> deliver) {
  queue_.push_back(Pending{now_ + std::max(0.0, settings_.latency), nextSeq_++, std::move(deliver)});
}

void LocalGameServices::Poll(double realtime) {
  now_ = realtime;
  std::vector<Pending> due;
  auto split = std::stable_partition(queue_.begin(), queue_.end(), [&](const Pending& p) { return p.due > realtime; });
  std::move(split, queue_.end(), std::back_inserter(due));
  queue_.erase(split, queue_.end());
  std::sort(due.begin(), due.end(),
            [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  // Callbacks may make new requests; those wait for a later Poll.
  for (Pending& p : due) p.deliver();
}

void LocalGameServices::WriteAccount() const {
  json account = {{"signedIn", signedIn_}, {"lastSignIn", IsoTimeNow()}};
  if (auto old = ReadJsonFile(dir_ / "account.json"); old && old->is_object() && !signedIn_) {
    account["lastSignIn"] = old->value("lastSignIn", std::string());
  }
  ReplaceFile(dir_ / "account.json", account.dump(1) + "\n");
}

void LocalGameServices::LoadAchievements() {
  const fs::path path = dir_ / "achievements.json";
  auto text = ReadFileText(path);
  if (!text) return;
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) {
    // Keep the unreadable file aside rather than overwrite it at the next unlock.
    std::error_code ec;
    fs::rename(path, dir_ / "achievements.json.bad", ec);
    return;
  }
  for (const auto& [id, when] : j.items()) achievements_[id] = when.is_string() ? when.get<std::string>() : "";
}

void LocalGameServices::WriteAchievements() const {
  json j = json::object();
  for (const auto& [id, when] : achievements_) j[id] = when;
  ReplaceFile(dir_ / "achievements.json", j.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
}

std::vector<std::string> LocalGameServices::UnlockedAchievements() const {
  std::vector<std::string> ids;
  for (const auto& [id, when] : achievements_) ids.push_back(id);
  return ids;
}

void LocalGameServices::SignIn(std::function<void(bool)> done) {
  const bool ok = !settings_.offline && !settings_.signInFails;
  Later([this, ok, done = std::move(done)] {
    signedIn_ = ok;
    if (ok) lastSessionSignedIn_ = true;
    WriteAccount();
    if (done) done(ok);
  });
}

void LocalGameServices::SignOut() {
  signedIn_ = false;
  lastSessionSignedIn_ = false;
  WriteAccount();
}

void LocalGameServices::ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) {
  const bool ok = !settings_.offline && signedIn_ && !id.empty();
  Later([this, ok, id, progress, done = std::move(done)] {
    if (ok && progress >= 100.0 && !achievements_.count(id)) {
      achievements_[id] = IsoTimeNow();
      WriteAchievements();
    }
    if (done) done(ok);
  });
}

RequestStatus LocalGameServices::Gate() const {
  if (settings_.offline) return RequestStatus::Timeout;
  if (!signedIn_) return RequestStatus::AuthError;
  if (!savedGames_) return RequestStatus::InternalError;
  return RequestStatus::Success;
}

fs::path LocalGameServices::SavePath(const std::string& name) const { return dir_ / "saves" / name; }

void LocalGameServices::OpenSavedGame(const std::string& name, bool /*forDelete*/,
                                      std::function<void(RequestStatus, SavedGameHandle)> done) {
  // One version of each saved game is kept here, so both conflict rules pick it.
  RequestStatus status = Gate();
  if (status == RequestStatus::Success && !ValidSaveName(name)) status = RequestStatus::BadInput;
  if (status == RequestStatus::Success && settings_.openFails) status = RequestStatus::InternalError;
  SavedGameHandle handle{name, status == RequestStatus::Success};
  Later([status, handle, done = std::move(done)] {
    if (done) done(status, handle);
  });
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
  Later([this, status, name = h.name, playedSeconds, description, bytes, done = std::move(done)] {
    RequestStatus result = status;
    if (result == RequestStatus::Success) {
      json meta = {{"playedSeconds", playedSeconds}, {"description", description}, {"modified", IsoTimeNow()}};
      fs::path metaPath = SavePath(name);
      metaPath += ".meta.json";
      bool ok = ReplaceFile(SavePath(name), bytes) &&
                ReplaceFile(metaPath, meta.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
      if (!ok) result = RequestStatus::InternalError;
    }
    if (done) done(result);
  });
}

bool LocalGameServices::SavedGameInfo(const std::string& name, double& playedSeconds, std::string& description) const {
  if (!ValidSaveName(name)) return false;
  fs::path metaPath = SavePath(name);
  metaPath += ".meta.json";
  auto meta = ReadJsonFile(metaPath);
  if (!meta || !meta->is_object()) return false;
  playedSeconds = meta->value("playedSeconds", 0.0);
  description = meta->value("description", std::string());
  return true;
}

void LocalGameServices::DeleteSavedGame(const SavedGameHandle& h) {
  if (Gate() != RequestStatus::Success || !h.valid || !ValidSaveName(h.name)) return;
  std::error_code ec;
  fs::remove(SavePath(h.name), ec);
  fs::path metaPath = SavePath(h.name);
  metaPath += ".meta.json";
  fs::remove(metaPath, ec);
}

}  // namespace eng
