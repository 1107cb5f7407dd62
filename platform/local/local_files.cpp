// File helpers of the local services.
#include "platform/local/local_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/local/pref_file.h"

namespace eng {

std::string IsoTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  // The remainder of the milliseconds since the epoch: a count ending in 123 gives 123, and the
  // format pads 7 to "007".
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return text;
}

// The reason for a failure is dropped; callers learn only that the write did not succeed.
bool ReplaceFile(const std::filesystem::path& path, const std::string& text) {
  std::string error;
  return prefs_file::WriteAtomically(path, text, error);
}

std::optional<std::string> ReadFileText(const std::filesystem::path& path) {
  std::string text, error;
  if (!prefs_file::ReadWholeFile(path, text, error)) return std::nullopt;
  return text;
}

std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& path) {
  auto text = ReadFileText(path);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value, so callers see a broken
  // file and an unreadable one alike as nullopt. A file holding just "null" still returns a JSON
  // value.
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

DataDirLock::~DataDirLock() {
  // Closing the descriptor releases the lock; the lock file itself stays in the folder.
  if (fd_ >= 0) ::close(fd_);
}

DataDirLock::Result DataDirLock::Acquire(const std::filesystem::path& dir, std::string& error) {
  const std::filesystem::path path = dir / "vaylo.lock";
  // O_CLOEXEC keeps a program started from this process from inheriting the descriptor and holding
  // the lock on. O_NOFOLLOW refuses a symbolic link in place of the lock file.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A folder we may read but not write still gets locked through a lock file made
  // earlier; without one, two copies there cannot write over each other anyway.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return Result::Unavailable;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // close may change errno, so the cause is saved first.
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return Result::Busy;
    error = "cannot lock " + path.string() + ": " + std::strerror(e);
    return Result::Unavailable;
  }
  // The earlier lock is given up only once the new one is held, so a failed call keeps it.
  // Acquiring the same folder again through this object reports Busy, because flock treats the two
  // opens as rivals.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return Result::Locked;
}

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The names the game itself writes in its data directory.
bool IsGameFile(const std::string& name) {
  static const char* const kFiles[] = {"prefs.json", "install.key", "analytics.jsonl", "services",
                                       "replays",    "vaylo.lock",  "texts.cache"};
  for (const char* f : kFiles) {
    const std::string base = f;
    if (name == base || StartsWith(name, base + ".bad-") || name == base + ".tmp") return true;
    // Accepts temporary names that end in digits: in "prefs.json.tmp.4711" the base has 10
    // characters and the digits start at 15. An empty or mixed ending is refused.
    if (StartsWith(name, base + ".tmp.") && name.size() > base.size() + 5 &&
        name.find_first_not_of("0123456789", base.size() + 5) == std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// Lists the whole folder before touching anything, so one foreign name stops the erasure while all
// is still in place. A missing folder counts as success.
std::string EraseGameFiles(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return "";
  if (!fs::is_directory(dir, ec)) return dir.string() + " is not a folder; nothing was erased";
  std::vector<fs::path> ours;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsGameFile(name))
      return dir.string() + " holds files the game did not write (" + name + "); nothing was erased";
    ours.push_back(it->path());
  }
  // A read error also ends the loop above, so this check tells a partial listing from a complete
  // one.
  if (ec) return "cannot read " + dir.string() + ": " + ec.message() + "; nothing was erased";
  // The progress and its key are kept as the one copy each, so a mistaken flag costs nothing.
  for (const char* kept : {"prefs.json", "install.key"}) {
    fs::path copy;
    std::string error;
    if (fs::is_regular_file(dir / kept, ec) && !prefs_file::KeepBadCopy(dir / kept, copy, error))
      return "cannot keep a copy of " + (dir / kept).string() + ": " + error + "; nothing more was erased";
  }
  for (const fs::path& p : ours) {
    const std::string name = p.filename().string();
    // The lock file stays, since removing its name would let another process create and lock a new
    // one while this lock is held. The ".bad-" copies stay too, including those just made.
    if (name == "vaylo.lock" || name.find(".bad-") != std::string::npos || !fs::exists(p, ec)) continue;
    fs::remove_all(p, ec);
    // Stops at the first failure; entries erased before it are not restored.
    if (ec) return "cannot erase " + p.string() + ": " + ec.message();
  }
  return "";
}

}  // namespace eng
