// FilePreferenceStore: entries in memory, a writer thread that puts each snapshot on
// disk atomically, and the checks made when the file is opened.
#include "platform/local/pref_store.h"

#include <cstdio>
#include <system_error>

#include "platform/tamper.h"

namespace eng {

namespace fs = std::filesystem;

FilePreferenceStore::FilePreferenceStore(fs::path dataDir)
    : dir_(std::move(dataDir)), prefsPath_(dir_ / "prefs.json"), keyPath_(dir_ / "install.key") {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  // The writer may start before Load because it sleeps until a snapshot or stop_ arrives, and Load
  // queues nothing. key_ is settled before the first Queue, whose lock hands it over to the
  // writer, so WriterLoop can read it without holding the mutex.
  writer_ = std::thread([this] { WriterLoop(); });
  Load();
}

FilePreferenceStore::~FilePreferenceStore() {
  Flush();
  {
    // stop_ is set under the mutex so the writer cannot miss it between testing its condition and
    // going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

namespace {
void Say(const std::string& line) { std::fprintf(stderr, "vaylo: %s\n", line.c_str()); }
}  // namespace

// Ends saving for the life of the store: Queue returns early from here on, while setters and
// getters go on working in memory. A key already read is kept; otherwise a random one fills key_.
void FilePreferenceStore::GoReadOnly(const std::string& why) {
  readOnly_ = true;
  entries_.clear();
  if (key_.empty()) key_ = prefs_file::RandomKey();
  Say(why + "; the game runs without saving and leaves the file as it is");
}

bool FilePreferenceStore::Reset(const std::string& problem, bool alsoKey) {
  std::error_code ec;
  fs::path copy, keyCopy;
  std::string error;
  // symlink_status does not follow links, so a dangling link counts as present and is moved aside
  // too. With no file at all, copy stays empty and the message leaves that part out.
  if (fs::symlink_status(prefsPath_, ec).type() != fs::file_type::not_found &&
      !prefs_file::KeepBadCopy(prefsPath_, copy, error)) {
    GoReadOnly(problem + ", and no copy of it can be kept (" + error + ")");
    return false;
  }
  if (alsoKey && !prefs_file::KeepBadCopy(keyPath_, keyCopy, error)) {
    GoReadOnly(problem + ", and no copy of the key can be kept (" + error + ")");
    return false;
  }
  entries_.clear();
  std::string line = problem + ": progress was reset";
  if (!copy.empty()) line += "; the old file is kept as " + copy.string();
  if (!keyCopy.empty()) line += " and the old key as " + keyCopy.string();
  Say(line);
  // Keeps DeleteAll from printing a second reset line for the same event.
  announced_ = true;
  return true;
}

// The checks run from least to most certain: an unreadable key or file ends in read-only mode
// before anything is moved, then a bad or missing key is dealt with, and only a file with a good
// key gets as far as Decode.
void FilePreferenceStore::Load() {
  prefs_file::RemoveStaleTemporaries(dir_, {prefsPath_.filename().string(), keyPath_.filename().string()});
  std::string keyProblem, error;
  const prefs_file::KeyStatus keyStatus = prefs_file::ReadKey(keyPath_, key_, keyProblem);
  if (keyStatus == prefs_file::KeyStatus::Unreadable) {
    // Never replaced: the key may come back (permissions mended) and the file with it.
    key_.clear();
    GoReadOnly(keyProblem);
    return;
  }
  std::string text;
  const prefs_file::ReadStatus readStatus = prefs_file::ReadFile(prefsPath_, text, error);
  if (readStatus == prefs_file::ReadStatus::Unreadable) {
    if (keyStatus != prefs_file::KeyStatus::Ok) key_.clear();
    GoReadOnly("cannot read the preference file " + prefsPath_.string() + ": " + error);
    return;
  }
  // A file over the size limit counts as existing, so without a key it is treated as tampered.
  const bool prefsExist = readStatus != prefs_file::ReadStatus::Missing;

  bool tampered = false;
  std::string problem;
  if (keyStatus == prefs_file::KeyStatus::Corrupt) {
    // Without its key the file cannot be checked: both go aside, a new key is made.
    if (!Reset(keyProblem, true)) return;
  } else if (keyStatus == prefs_file::KeyStatus::Missing && prefsExist) {
    tampered = true;
    problem = "the preference file " + prefsPath_.string() + " has no installation key beside it";
    if (!Reset(problem, false)) return;
  }
  if (keyStatus != prefs_file::KeyStatus::Ok) {
    // Only a corrupt key may be replaced. For a missing one, a key file that another process has
    // made meanwhile wins and is read into key_.
    if (!prefs_file::CreateKey(keyPath_, keyStatus == prefs_file::KeyStatus::Corrupt, key_, error)) {
      // Without a stored key nothing written now could be read back: the files stay.
      key_.clear();
      GoReadOnly("cannot store the installation key " + keyPath_.string() + ": " + error);
      return;
    }
    // Reported only after Reset has set announced_, and once the new key is stored.
    if (tampered) ReportTampering(problem);
    return;
  }

  if (readStatus == prefs_file::ReadStatus::TooLarge) {
    Reset("the preference file " + prefsPath_.string() + " is " + error, false);
    return;
  }
  if (!prefsExist) return;
  switch (prefs_file::Decode(text, key_, entries_, problem)) {
    case prefs_file::FileStatus::Ok:
      return;
    case prefs_file::FileStatus::Newer:
      GoReadOnly(problem + ": this needs a newer Vaylo");
      return;
    case prefs_file::FileStatus::Corrupt:
      Reset(problem, false);
      return;
    case prefs_file::FileStatus::Tampered:
      if (Reset(problem, false)) ReportTampering(problem);
      return;
  }
}

bool FilePreferenceStore::HasKey(const std::string& key) const { return entries_.count(key) != 0; }

namespace {
// The stored type must match exactly, with no conversion: an int 5 read through GetFloat gives
// 0.0.
template <class T>
T Read(const prefs_file::Entries& entries, const std::string& key) {
  auto it = entries.find(key);
  if (it == entries.end()) return T{};
  const T* v = std::get_if<T>(&it->second);
  return v ? *v : T{};
}
}  // namespace

int FilePreferenceStore::GetInt(const std::string& key) const { return Read<int>(entries_, key); }
float FilePreferenceStore::GetFloat(const std::string& key) const { return Read<float>(entries_, key); }
std::string FilePreferenceStore::GetString(const std::string& key) const { return Read<std::string>(entries_, key); }
bool FilePreferenceStore::GetBool(const std::string& key) const { return Read<bool>(entries_, key); }

void FilePreferenceStore::Set(const std::string& key, Value v) {
  entries_[key] = std::move(v);
  Queue();
}

void FilePreferenceStore::SetInt(const std::string& key, int v) { Set(key, v); }
void FilePreferenceStore::SetFloat(const std::string& key, float v) { Set(key, v); }
void FilePreferenceStore::SetString(const std::string& key, const std::string& v) { Set(key, v); }
void FilePreferenceStore::SetBool(const std::string& key, bool v) { Set(key, v); }

void FilePreferenceStore::DeleteKey(const std::string& key) {
  if (entries_.erase(key) != 0) Queue();
}

void FilePreferenceStore::DeleteAll() {
  // What the game erases, it keeps one copy of first: the file as it stands now.
  fs::path copy;
  if (!entries_.empty() && !readOnly_) {
    // Waits for the writer first, so the file moved aside holds the latest entries and no older
    // snapshot can recreate it after the move.
    Flush();
    std::error_code ec;
    std::string error;
    if (fs::exists(prefsPath_, ec) && !prefs_file::KeepBadCopy(prefsPath_, copy, error)) copy.clear();
  }
  // Covers tampering reported elsewhere, for which Load printed no reset line.
  if (TamperingReported() && !announced_) {
    std::string line = LastTamperReport() + ": progress was reset";
    if (!copy.empty()) line += "; the old file is kept as " + copy.string();
    Say(line);
    announced_ = true;
  }
  entries_.clear();
  Queue();
}

std::vector<std::string> FilePreferenceStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& [name, value] : entries_) keys.push_back(name);
  return keys;
}

bool FilePreferenceStore::TypeOf(const std::string& key, Type& out) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  // Must list the types in the order of the alternatives in prefs_file::Value, since index()
  // selects the entry: a string has index 2 and gives Type::String.
  static constexpr Type kTypes[] = {Type::Int, Type::Float, Type::String, Type::Bool};
  out = kTypes[it->second.index()];
  return true;
}

// Copies the whole map on the calling thread, so the writer never touches entries_. A snapshot not
// yet taken is overwritten: if 5 is waiting when 6 is queued, only 6 is written, and doneSeq_
// jumps to 6.
void FilePreferenceStore::Queue() {
  if (readOnly_) return;
  auto snapshot = std::make_shared<const Entries>(entries_);
  {
    std::lock_guard lock(mutex_);
    pending_ = Snapshot{std::move(snapshot), ++queuedSeq_};
    hasPending_ = true;
  }
  wake_.notify_one();
}

// A failed write also advances doneSeq_, so this returns even when the disk refuses;
// lastWriteError tells the outcome. In read-only mode nothing is queued and it returns at once.
void FilePreferenceStore::Flush() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return doneSeq_ >= queuedSeq_; });
}

std::string FilePreferenceStore::lastWriteError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void FilePreferenceStore::WriterLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return hasPending_ || stop_; });
    // Stop is honoured only when nothing is pending, so a snapshot queued before it is still
    // written.
    if (!hasPending_) return;  // stopping with nothing left
    Snapshot snapshot = std::move(pending_);
    hasPending_ = false;
    // The mutex is released during the disk work, so setters can queue newer snapshots without
    // waiting for it.
    lock.unlock();
    std::string error;
    bool ok = prefs_file::WriteAtomically(prefsPath_, prefs_file::Encode(*snapshot.entries, key_), error);
    lock.lock();
    // lastError_ still holds the previous result here, so a run of failures prints one line, and a
    // success in between allows the next.
    if (!ok && lastError_.empty()) std::fprintf(stderr, "preferences: cannot write %s: %s\n", prefsPath_.c_str(), error.c_str());
    lastError_ = ok ? std::string() : error;
    // Takes the written snapshot's number, not queuedSeq_, which may have grown during the write.
    doneSeq_ = snapshot.seq;
    written_.notify_all();
  }
}

}  // namespace eng
