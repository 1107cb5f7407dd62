// The preference store kept in one signed file of the data directory (prefs.json),
// with the installation's own key beside it (install.key, mode 0600).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/local/pref_file.h"
#include "platform/prefs.h"

namespace eng {

// Reads are served from memory. Every write changes memory at once and hands a snapshot
// of the whole store to one writer thread, which replaces the file atomically (temporary
// file, fsync, rename, fsync of the folder). Snapshots still waiting are coalesced into
// the latest one, so the file only ever moves from one complete state to a later one.
//
// Opening: a missing file is a first start. Only a file that fails its signature (edited,
// signed with another installation's key, or without its key) or its format (cut
// short, not a preference file, over the size limit) is bad: it is moved aside as the
// one kept copy `prefs.json.bad-<UTC time>`, the store starts empty, and one line on
// standard error says what was found and where the copy is. A failed signature is also
// reported through ReportTampering. A file or key that exists but cannot be read, or a
// file of a newer format version, is left as it is: the store then works in memory only
// (readOnly()), saying so in one line. The object is used from one thread (the game's
// main thread); its folder's temporaries left by killed processes are removed at open.
class FilePreferenceStore : public PreferenceStore {
 public:
  using Value = prefs_file::Value;

  explicit FilePreferenceStore(std::filesystem::path dataDir);
  ~FilePreferenceStore() override;  // flushes
  FilePreferenceStore(const FilePreferenceStore&) = delete;
  FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key) const override;
  float GetFloat(const std::string& key) const override;
  std::string GetString(const std::string& key) const override;
  bool GetBool(const std::string& key) const override;
  void SetInt(const std::string& key, int v) override;
  void SetFloat(const std::string& key, float v) override;
  void SetString(const std::string& key, const std::string& v) override;
  void SetBool(const std::string& key, bool v) override;
  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;
  std::vector<std::string> Keys() const override;
  bool TypeOf(const std::string& key, Type& out) const override;
  void Flush() override;

  const std::filesystem::path& prefsPath() const { return prefsPath_; }
  const std::filesystem::path& keyPath() const { return keyPath_; }
  // The last disk error of the writer ("" when the last write succeeded).
  std::string lastWriteError() const;
  // True when the files on disk must be left as they are: nothing is ever written.
  bool readOnly() const { return readOnly_; }

 private:
  using Entries = prefs_file::Entries;
  struct Snapshot {
    std::shared_ptr<const Entries> entries;
    std::uint64_t seq = 0;
  };

  void Load();
  // Moves the bad file aside, starts empty and says so; false when no copy could be kept
  // (the store is then read-only and nothing was erased).
  bool Reset(const std::string& problem, bool alsoKey);
  void GoReadOnly(const std::string& why);
  void Set(const std::string& key, Value v);
  void Queue();
  void WriterLoop();

  std::filesystem::path dir_;
  std::filesystem::path prefsPath_;
  std::filesystem::path keyPath_;
  std::string key_;  // 32 bytes, this installation's signing key
  Entries entries_;  // main thread only
  bool readOnly_ = false;
  bool announced_ = false;  // the line about a reset was printed

  mutable std::mutex mutex_;
  std::condition_variable wake_;     // writer: a snapshot or stop is waiting
  std::condition_variable written_;  // Flush: a snapshot reached the disk
  Snapshot pending_;                 // latest snapshot not yet taken by the writer
  bool hasPending_ = false;
  std::uint64_t queuedSeq_ = 0;
  std::uint64_t doneSeq_ = 0;
  bool stop_ = false;
  std::string lastError_;
  std::thread writer_;
};

}  // namespace eng
