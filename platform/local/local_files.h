// Small file helpers shared by the local services: time stamps, whole-file reads,
// replacing a file without ever leaving a torn one, and the data directory's lock and
// erasing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace eng {

// The current time in UTC as ISO 8601 with milliseconds, e.g. "2024-05-01T12:00:00.123Z".
std::string IsoTimeNow();

// Writes `text` to `path` through a temporary file in the same folder and a rename.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text);

// The file's contents, or nothing when it cannot be read.
std::optional<std::string> ReadFileText(const std::filesystem::path& path);

// The file parsed as JSON, or nothing when it is missing or not JSON.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path);

// Holds the data directory for one running game: an exclusive flock on `vaylo.lock` in
// it, released when the object goes (or the process ends, however it ends).
class DataDirLock {
 public:
  enum class Result { Locked, Busy, Unavailable };
  DataDirLock() = default;
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  // Busy: another process holds it. Unavailable: no lock file can be made or opened
  // (`error` says why); the caller decides whether to go on.
  Result Acquire(const std::filesystem::path& dir, std::string& error);

 private:
  int fd_ = -1;
};

// Erases the game's own files in `dir` (the preference file and key, kept first as the
// one copy each, the analytics log, the game-services folder, the kept replays,
// temporaries). A folder that holds anything else is left untouched: returns the
// message saying so, else "".
std::string EraseGameFiles(const std::filesystem::path& dir);

}  // namespace eng
