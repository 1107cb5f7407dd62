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
  writer_ = std::thread([this] { WriterLoop(); });
  Load();
}

FilePreferenceStore::~FilePreferenceStore() {
  Flush();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void FilePreferenceStore::Load() {
  std::error_code ec;
  const bool prefsExist = fs::exists(prefsPath_, ec);
  std::string problem, error;
  switch (prefs_file::ReadKey(keyPath_, key_, problem)) {
    case prefs_file::KeyStatus::Ok:
      break;
    case prefs_file::KeyStatus::Missing:
      if (!prefs_file::CreateKey(keyPath_, false, key_, error)) key_.clear();
      if (prefsExist) problem = "preference file present but installation key missing";
      break;
    case prefs_file::KeyStatus::Bad:
      if (!prefs_file::CreateKey(keyPath_, true, key_, error)) key_.clear();
      break;
  }
  if (key_.empty()) {
    // No key on disk (read-only or full data folder): the store still works for this
    // run, signed with a key that lives only in memory; the writes will fail visibly.
    std::fprintf(stderr, "preferences: cannot make the installation key: %s\n", error.c_str());
    key_ = prefs_file::RandomKey();
  }
  if (problem.empty() && prefsExist) {
    std::string text;
    if (!prefs_file::ReadWholeFile(prefsPath_, text, error)) {
      problem = "preference file unreadable: " + error;
    } else if (!prefs_file::Decode(text, key_, entries_, problem)) {
      entries_.clear();
    }
  }
  if (!problem.empty()) {
    entries_.clear();
    Queue();  // the bad file is replaced by the empty store
    ReportTampering(problem);
  }
}

bool FilePreferenceStore::HasKey(const std::string& key) const { return entries_.count(key) != 0; }

namespace {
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
  static constexpr Type kTypes[] = {Type::Int, Type::Float, Type::String, Type::Bool};
  out = kTypes[it->second.index()];
  return true;
}

void FilePreferenceStore::Queue() {
  auto snapshot = std::make_shared<const Entries>(entries_);
  {
    std::lock_guard lock(mutex_);
    pending_ = Snapshot{std::move(snapshot), ++queuedSeq_};
    hasPending_ = true;
  }
  wake_.notify_one();
}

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
    if (!hasPending_) return;  // stopping with nothing left
    Snapshot snapshot = std::move(pending_);
    hasPending_ = false;
    lock.unlock();
    std::string error;
    bool ok = prefs_file::WriteAtomically(prefsPath_, prefs_file::Encode(*snapshot.entries, key_), error);
    lock.lock();
    if (!ok && lastError_.empty()) std::fprintf(stderr, "preferences: cannot write %s: %s\n", prefsPath_.c_str(), error.c_str());
    lastError_ = ok ? std::string() : error;
    doneSeq_ = snapshot.seq;
    written_.notify_all();
  }
}

}  // namespace eng
