// RemoteGameServices: each call is one request (two for a first sign-in), its answer
// sorted into the statuses the game's flows know: a network failure or time limit is
// Timeout, 401 is AuthError (and the device is signed out), 409 a Conflict, a bad name
// BadInput, anything else InternalError.
#include "platform/remote/remote_game_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

#include "common/percent_encode.h"
#include "platform/local/local_files.h"

namespace eng {

namespace {

// Turns each game-services call into an HTTP request whose answer is handled later. Request queues
// the pending result beside its handler, and Poll runs the handlers of finished ones; these update
// the shared token, sign-in flag, achievement list and opened saves before calling the caller
// back. Calls refused locally go through Soon, so their callbacks come from Poll as well. Saved
// games need a finished sign-in and Configure(true), or Gate refuses them. A commit sends the
// revision its handle got at opening, so the order is open, read, commit.
std::string Field(const std::string& body, const std::string& key) {
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// Names go unescaped into request paths and are joined to the local folder, so slashes and percent
// signs are refused, and the leading-dot rule also shuts out "..". For example "slot_1.sav"
// passes, while ".sav" and "a/b" do not.
bool GoodName(const std::string& s) {
  if (s.empty() || s.size() > 64 || s[0] == '.') return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// Exactly 64 hex digits. The empty string Field gives for a missing line fails too, so callers
// need no separate test for a failed answer.
bool LooksLikeToken(const std::string& t) {
  if (t.size() != 64) return false;
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

using common::PercentEncode;

// A missing or unparsable header gives 0, the same number OpenSavedGame uses for a save the server
// does not have.
std::uint64_t VersionOf(const HttpResult& r) {
  auto it = r.headers.find("x-version");
  if (it == r.headers.end()) return 0;
  try {
    return std::stoull(it->second);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

RemoteGameServices::RemoteGameServices(Http& http, std::string baseUrl, std::filesystem::path dataDir,
                                       std::string deviceName)
    : http_(http),
      base_(std::move(baseUrl)),
      tokenFile_(dataDir / "services" / "device-token"),
      carriedFile_(dataDir / "services" / "carried-over"),
      deviceName_(std::move(deviceName)) {
  // Request appends paths directly, so the base must end in a slash; an empty base stays empty.
  if (!base_.empty() && base_.back() != '/') base_ += '/';
  if (auto text = ReadFileText(tokenFile_)) {
    // KeepToken ends the file with a newline, which would make the text 65 characters long and
    // fail the length test.
    std::string t = *text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    if (LooksLikeToken(t)) token_ = t;
  }
}

// token_ changes only once the file is in place, so on failure both memory and disk keep the
// former token and the caller gets false.
bool RemoteGameServices::KeepToken(const std::string& token) {
  std::error_code ec;
  std::filesystem::create_directories(tokenFile_.parent_path(), ec);
  // Made 0600 before the token is in it, then renamed over the old one: never readable
  // by others, never torn.
  const std::filesystem::path tmp = tokenFile_.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  const std::string text = token + "\n";
  // A short write counts as a failure, and the bytes are synced before the rename so the final
  // name does not come to point at unwritten data.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close stands first in the expression so that it runs even when the write has failed.
  ok = ::close(fd) == 0 && ok;
  if (ok) std::filesystem::rename(tmp, tokenFile_, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  token_ = token;
  return true;
}

// The opened saves go as well, since their bytes belong to the account being left.
// signedOutByServer_ is not touched here; Failure sets it beforehand.
void RemoteGameServices::ForgetToken() {
  std::error_code ec;
  std::filesystem::remove(tokenFile_, ec);
  token_.clear();
  signedIn_ = false;
  opened_.clear();
}

void RemoteGameServices::Request(std::string method, const std::string& path, std::string body,
                                 std::vector<FormField> headers, std::function<void(const HttpResult&)> handle) {
  HttpRequest req;
  req.method = std::move(method);
  req.url = base_ + path;
  req.body = std::move(body);
  req.headers = std::move(headers);
  // The token is read at the moment of the call, not when the request is answered. SignOut relies
  // on this by forgetting the token right after queueing, and EnterLinkCode by blanking it around
  // the call.
  if (!token_.empty()) req.headers.push_back({"Authorization", "Bearer " + token_});
  waiting_.push_back({http_.Send(std::move(req)), std::move(handle)});
}

void RemoteGameServices::Soon(std::function<void()> deliver) {
  // Answered at the next Poll, never inside the request, as every other answer.
  Pending<HttpResult> now;
  now.resolve(HttpResult{});
  waiting_.push_back({now, [deliver = std::move(deliver)](const HttpResult&) { deliver(); }});
}

// A handler's push_back may reallocate waiting_, so running handlers in place would leave
// references dangling. Finished handlers run in the order they were queued, and whatever they
// queue waits for a later Poll.
void RemoteGameServices::Poll(double) {
  // Handlers may start new requests: take the finished ones out first.
  std::vector<Waiting> done;
  for (std::size_t i = 0; i < waiting_.size();) {
    if (waiting_[i].pending.ready()) {
      done.push_back(std::move(waiting_[i]));
      // After the erase the next entry sits at the same index, so i advances only in the other
      // branch.
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (Waiting& w : done) w.handle(w.pending.value());
}

// Call this only for an answer that is not a Body. It is more than a lookup: callers with no use
// for the status still call it so that a 401 signs the device out.
RequestStatus RemoteGameServices::Failure(const HttpResult& r) {
  if (r.kind == HttpResult::Kind::NetworkError) return RequestStatus::Timeout;
  if (r.status == 401) {
    // Tested before ForgetToken empties token_. A 401 that arrives when no token is held does not
    // count as the server signing the device out.
    if (!token_.empty()) signedOutByServer_ = true;
    ForgetToken();
    return RequestStatus::AuthError;
  }
  if (r.status == 409) return RequestStatus::Conflict;
  if (r.status == 400 || r.status == 413) return RequestStatus::BadInput;
  return RequestStatus::InternalError;
}

// Sign-in is checked first, so a signed-out caller gets AuthError even when saved games are
// switched off.
RequestStatus RemoteGameServices::Gate() const {
  if (!signedIn_) return RequestStatus::AuthError;
  if (!savedGames_) return RequestStatus::InternalError;
  return RequestStatus::Success;
}

// Also serves as the test of a kept token: signedIn_ becomes true only when the server answers
// with the list. A network failure keeps the token for another try, while a 401 drops it.
void RemoteGameServices::LoadAchievements(std::function<void(bool)> done) {
  Request("GET", "achievements", "", {}, [this, done](const HttpResult& r) {
    if (r.kind != HttpResult::Kind::Body) {
      Failure(r);
      done(false);
      return;
    }
    achievements_.clear();
    std::istringstream in(r.body);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) achievements_.push_back(line);
    signedIn_ = true;
    signedOutByServer_ = false;
    done(true);
  });
}

void RemoteGameServices::CarryOverFrom(std::filesystem::path localFolder) { earlier_ = std::move(localFolder); }

bool RemoteGameServices::Carried(const std::string& what) const {
  const std::optional<std::string> text = ReadFileText(carriedFile_);
  if (!text) return false;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);)
    if (line == what) return true;
  return false;
}

// The whole file is rewritten with one line added, such as "save slot1" or "achievements". The
// early return keeps each entry from being listed twice.
void RemoteGameServices::MarkCarried(const std::string& what) {
  if (Carried(what)) return;
  std::error_code ec;
  std::filesystem::create_directories(carriedFile_.parent_path(), ec);
  ReplaceFile(carriedFile_, ReadFileText(carriedFile_).value_or("") + what + "\n");
}

// The empty string covers no earlier folder, a bad name, a save already carried over and an
// unreadable file alike.
std::string RemoteGameServices::EarlierSavedGame(const std::string& name) {
  if (earlier_.empty() || !GoodName(name) || Carried("save " + name)) return "";
  return ReadFileText(earlier_ / "saves" / name).value_or("");
}

// Marking is separate from reading, so a save whose merge did not finish is offered again.
void RemoteGameServices::EarlierSavedGameCarried(const std::string& name) {
  if (!earlier_.empty() && GoodName(name)) MarkCarried("save " + name);
}

// Compares against achievements_, so it must run after that list has been loaded or cleared, and
// while signed in, or ReportAchievement refuses each one. With a, b and c in the local file and b
// on the account, it unlocks a and c.
void RemoteGameServices::CarryAchievementsOver() {
  if (earlier_.empty() || Carried("achievements")) return;
  std::vector<std::string> missing;
  if (std::optional<nlohmann::json> doc = ReadJsonFile(earlier_ / "achievements.json"); doc && doc->is_object())
    for (const auto& [id, when] : doc->items())
      if (GoodName(id) && std::find(achievements_.begin(), achievements_.end(), id) == achievements_.end())
        missing.push_back(id);
  if (missing.empty()) {
    MarkCarried("achievements");
    return;
  }
  // Marked once every one is unlocked; a failure leaves them for the next sign-in.
  auto left = std::make_shared<std::size_t>(missing.size());
  auto failed = std::make_shared<bool>(false);
  for (const std::string& id : missing)
    ReportAchievement(id, 100.0, [this, left, failed](bool ok) {
      *failed = *failed || !ok;
      if (--*left == 0 && !*failed && signedIn_) MarkCarried("achievements");
    });
}

// A kept token is tested by loading the achievements; without one a new account is requested. If
// the server refuses the kept token with 401, this call reports false and only the next SignIn
// asks for a new account.
void RemoteGameServices::SignIn(std::function<void(bool)> done) {
  signedOutByServer_ = false;  // says what this sign-in's answer was
  if (!token_.empty()) {
    LoadAchievements([this, done](bool ok) {
      if (ok) CarryAchievementsOver();
      if (done) done(ok);
    });
    return;
  }
  Request("POST", "account", "device=" + PercentEncode(deviceName_), {}, [this, done](const HttpResult& r) {
    const std::string token = r.kind == HttpResult::Kind::Body ? Field(r.body, "token") : "";
    // The account is taken up only once its token is on disk, since otherwise a restart would lose
    // access to it.
    if (!LooksLikeToken(token) || !KeepToken(token)) {
      if (done) done(false);
      return;
    }
    achievements_.clear();
    signedIn_ = true;
    signedOutByServer_ = false;
    CarryAchievementsOver();
    if (done) done(true);
  });
}

void RemoteGameServices::SignOut() {
  // Queued before ForgetToken so that it still carries the token. The answer is ignored: the
  // device is signed out locally whatever the server says.
  if (!token_.empty()) Request("POST", "account/sign-out", "", {}, [](const HttpResult&) {});
  ForgetToken();
}

// Partial progress is accepted but not sent: 50.0 while signed in reports true without a request.
void RemoteGameServices::ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) {
  if (!signedIn_ || !GoodName(id) || progress < 100.0) {
    const bool ok = signedIn_ && GoodName(id);
    Soon([ok, done] {
      if (done) done(ok);
    });
    return;
  }
  Request("PUT", "achievements/" + id, "", {}, [this, id, done](const HttpResult& r) {
    const bool ok = r.kind == HttpResult::Kind::Body;
    if (!ok) Failure(r);
    if (ok && std::find(achievements_.begin(), achievements_.end(), id) == achievements_.end())
      achievements_.push_back(id);
    if (done) done(ok);
  });
}

void RemoteGameServices::OpenSavedGame(const std::string& name, bool,
                                       std::function<void(RequestStatus, SavedGameHandle)> done) {
  // The server keeps one version of each saved game: there is nothing to choose between.
  RequestStatus gate = Gate();
  if (gate == RequestStatus::Success && !GoodName(name)) gate = RequestStatus::BadInput;
  if (gate != RequestStatus::Success) {
    Soon([gate, done] { done(gate, SavedGameHandle{}); });
    return;
  }
  Request("GET", "saves/" + name, "", {}, [this, name, done](const HttpResult& r) {
    // A 404 means the save does not exist yet, which opens successfully as version 0 with no
    // bytes.
    if (r.kind == HttpResult::Kind::Body || r.status == 404) {
      const std::uint64_t version = r.kind == HttpResult::Kind::Body ? VersionOf(r) : 0;
      opened_[name] = {version, r.kind == HttpResult::Kind::Body ? r.body : std::string()};
      done(RequestStatus::Success, SavedGameHandle{name, true, version});
      return;
    }
    done(Failure(r), SavedGameHandle{});
  });
}

void RemoteGameServices::ReadSavedGame(const SavedGameHandle& h,
                                       std::function<void(RequestStatus, std::string)> done) {
  if (!h.valid || !GoodName(h.name)) {
    Soon([done] { done(RequestStatus::BadInput, ""); });
    return;
  }
  auto it = opened_.find(h.name);
  // A handle at revision 5 is answered from memory while the entry is at 5; once a commit moves
  // the entry to 6, that handle goes to the server.
  if (it != opened_.end() && it->second.version == h.revision) {
    std::string bytes = it->second.bytes;
    Soon([bytes, done] { done(RequestStatus::Success, bytes); });
    return;
  }
  Request("GET", "saves/" + h.name, "", {}, [this, done](const HttpResult& r) {
    if (r.kind == HttpResult::Kind::Body) done(RequestStatus::Success, r.body);
    else if (r.status == 404) done(RequestStatus::Success, "");
    else done(Failure(r), "");
  });
}

void RemoteGameServices::CommitSavedGame(const SavedGameHandle& h, double playedSeconds, const std::string& description,
                                         const std::string& bytes, std::function<void(RequestStatus)> done) {
  RequestStatus gate = Gate();
  if (gate == RequestStatus::Success && (!h.valid || !GoodName(h.name))) gate = RequestStatus::BadInput;
  if (gate != RequestStatus::Success) {
    Soon([gate, done] { done(gate); });
    return;
  }
  // 90.5 seconds becomes 90500. Negative, infinite and NaN times become 0, and the cap keeps the
  // cast to long long in range.
  const double ms = std::isfinite(playedSeconds) && playedSeconds > 0 ? std::min(playedSeconds * 1000.0, 3e12) : 0.0;
  std::vector<FormField> headers = {{"X-Base-Version", std::to_string(h.revision)},
                                    {"X-Played-Ms", std::to_string(static_cast<long long>(ms))},
                                    {"X-Description", PercentEncode(description.substr(0, 256))}};
  // The name and bytes are captured by value because the handler runs after the caller's
  // references may be gone.
  Request("PUT", "saves/" + h.name, bytes, std::move(headers), [this, name = h.name, bytes, done](const HttpResult& r) {
    if (r.kind == HttpResult::Kind::Body) {
      opened_[name] = {VersionOf(r), bytes};
      done(RequestStatus::Success);
      return;
    }
    // Without this, a read through the old handle would return the replaced bytes from memory
    // instead of fetching the server's version for the merge.
    if (r.status == 409) opened_.erase(name);
    done(Failure(r));
  });
}

// There is no callback. A 404 counts as done because the save is already gone.
void RemoteGameServices::DeleteSavedGame(const SavedGameHandle& h) {
  if (!signedIn_ || !h.valid || !GoodName(h.name)) return;
  opened_.erase(h.name);
  Request("DELETE", "saves/" + h.name, "", {}, [this](const HttpResult& r) {
    if (r.kind != HttpResult::Kind::Body && r.status != 404) Failure(r);
  });
}

// Kept apart from Failure because the linking screen tells 403 and 429 apart, which Failure folds
// into InternalError. It only records the reason and does not sign out.
void RemoteGameServices::NoteLinkAnswer(const HttpResult& r) {
  if (r.kind == HttpResult::Kind::Body) linkFailure_ = LinkFailure::None;
  else if (r.kind == HttpResult::Kind::NetworkError) linkFailure_ = LinkFailure::Unreachable;
  else if (r.status == 403) linkFailure_ = LinkFailure::Refused;
  else if (r.status == 429) linkFailure_ = LinkFailure::TooManyTries;
  else if (r.status == 401) linkFailure_ = LinkFailure::SignedOut;
  else linkFailure_ = LinkFailure::Other;
}

void RemoteGameServices::ShowLinkCode(std::function<void(std::string)> done) {
  if (!signedIn_) {
    linkFailure_ = LinkFailure::SignedOut;
    Soon([done] { done(""); });
    return;
  }
  Request("POST", "account/link-code", "", {}, [this, done](const HttpResult& r) {
    NoteLinkAnswer(r);
    if (r.kind != HttpResult::Kind::Body) Failure(r);
    std::string code = r.kind == HttpResult::Kind::Body ? Field(r.body, "code") : "";
    try {
      const long seconds = std::stol(Field(r.body, "expires"));
      // "300" gives 300, while "0" and "90000" fall outside the range and give 600, as does a
      // missing line, on which stol throws.
      linkCodeSeconds_ = seconds > 0 && seconds <= 86400 ? static_cast<int>(seconds) : 600;
    } catch (const std::exception&) {
      linkCodeSeconds_ = 600;
    }
    if (code.size() != 8 && !code.empty()) {
      code.clear();
      // NoteLinkAnswer has recorded success by now, so the reason must be replaced when the code
      // has the wrong length.
      linkFailure_ = LinkFailure::Other;
    }
    done(code);
  });
}

void RemoteGameServices::EnterLinkCode(const std::string& code, std::function<void(bool)> done) {
  const std::string body = "device=" + PercentEncode(deviceName_) + "&code=" + PercentEncode(code);
  // Sent without this installation's token: the code alone names the account.
  const std::string old = token_;
  // Blank only while Request builds its headers; the last line of this method puts the old token
  // back, and it stays in use until a new one is kept.
  token_.clear();
  Request("POST", "account/link", body, {}, [this, old, done](const HttpResult& r) {
    NoteLinkAnswer(r);
    const std::string token = r.kind == HttpResult::Kind::Body ? Field(r.body, "token") : "";
    if (!LooksLikeToken(token) || !KeepToken(token)) {
      if (linkFailure_ == LinkFailure::None) linkFailure_ = LinkFailure::Other;
      done(false);
      return;
    }
    // The old account's device is signed out on the server too.
    if (LooksLikeToken(old)) {
      // Built by hand because Request would attach token_, which KeepToken has already replaced
      // with the new account's.
      HttpRequest req{"POST", base_ + "account/sign-out", {{"Authorization", "Bearer " + old}}, ""};
      waiting_.push_back({http_.Send(std::move(req)), [](const HttpResult&) {}});
    }
    opened_.clear();
    LoadAchievements([this, done](bool ok) {
      if (ok) CarryAchievementsOver();
      done(ok);
    });
  });
  token_ = old;
}

void RemoteGameServices::ListDevices(std::function<void(bool, std::vector<DeviceInfo>)> done) {
  Request("GET", "account/devices", "", {}, [this, done](const HttpResult& r) {
    NoteLinkAnswer(r);
    std::vector<DeviceInfo> out;
    if (r.kind != HttpResult::Kind::Body) {
      Failure(r);
      done(false, out);
      return;
    }
    std::istringstream in(r.body);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
      // A line needs at least five tab-separated fields: the first is the id, the second the name,
      // and "this" in the fifth marks the current installation. Shorter lines, and those whose id
      // does not parse, are skipped without losing the rest.
      if (f.size() < 5) continue;
      try {
        out.push_back({std::stoll(f[0]), f[1], f[4] == "this"});
      } catch (const std::exception&) {
      }
    }
    done(true, out);
  });
}

void RemoteGameServices::RevokeDevice(std::int64_t id, std::function<void(bool)> done) {
  Request("DELETE", "account/devices/" + std::to_string(id), "", {}, [this, done](const HttpResult& r) {
    NoteLinkAnswer(r);
    if (r.kind != HttpResult::Kind::Body) Failure(r);
    done(r.kind == HttpResult::Kind::Body);
  });
}

void RemoteGameServices::DeleteAccount(std::function<void(bool)> done) {
  Request("DELETE", "account", "", {}, [this, done](const HttpResult& r) {
    NoteLinkAnswer(r);
    const bool ok = r.kind == HttpResult::Kind::Body;
    // The token is dropped only after the server confirms, so after a network failure the device
    // is still signed in and can try again.
    if (ok) ForgetToken();
    else Failure(r);
    done(ok);
  });
}

}  // namespace eng
