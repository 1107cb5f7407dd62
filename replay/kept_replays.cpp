// Keeping the last and the best run per mode and level as replay files.
#include "replay/kept_replays.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/local/pref_file.h"

namespace replay {

namespace fs = std::filesystem;

namespace {

// Only campaign runs use the level: level 7 gives "campaign-7", while another mode has one name
// whatever level is passed. LevelOf reads these names back, so the two must change together.
std::string BaseName(Mode mode, int level) {
  if (mode == Mode::Campaign) return "campaign-" + std::to_string(level);
  return ModeName(mode);
}

// The level of a "campaign-<n>-last.vrep" or "-best.vrep" name; 0 for any other name.
int LevelOf(const std::string& name) {
  const std::string prefix = "campaign-";
  if (name.rfind(prefix, 0) != 0) return 0;
  // For "campaign-12-best.vrep" the prefix takes 9 characters, the next dash is at 11, the tail is
  // "-best.vrep" and the digits are "12".
  const auto dash = name.find('-', prefix.size());
  if (dash == std::string::npos) return 0;
  const std::string tail = name.substr(dash);
  if (tail != "-last.vrep" && tail != "-best.vrep") return 0;
  const std::string digits = name.substr(prefix.size(), dash - prefix.size());
  // At most seven digits, so the number is no more than 9999999 and std::stoi can neither throw
  // nor overflow.
  if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

}  // namespace

KeptReplays::KeptReplays(fs::path dataDir) : dir_(std::move(dataDir) / "replays") {
  eng::prefs_file::RemoveStaleTemporaries(dir_);
}

fs::path KeptReplays::LastPath(Mode mode, int level) const { return dir_ / (BaseName(mode, level) + "-last.vrep"); }
fs::path KeptReplays::BestPath(Mode mode, int level) const { return dir_ / (BaseName(mode, level) + "-best.vrep"); }

fs::path KeptReplays::DailyLastPath() const { return dir_ / "daily-last.vrep"; }
fs::path KeptReplays::DailyBestPath() const { return dir_ / "daily-best.vrep"; }

// The error_code overload turns a failed query into false instead of an exception. The file is not
// decoded, so true does not promise that Load will accept it.
bool KeptReplays::HasBest(Mode mode, int level) const {
  std::error_code ec;
  return fs::is_regular_file(BestPath(mode, level), ec);
}

std::string KeptReplays::Load(const fs::path& file, Recording& out) {
  std::error_code ec;
  // The size is asked for first, so an oversized file is refused before its bytes are read into
  // memory. A file of exactly kMaxFileBytes still passes.
  const auto size = fs::file_size(file, ec);
  if (ec) return "cannot read " + file.string() + ": " + ec.message();
  if (size > kMaxFileBytes) return file.string() + ": file too large (" + std::to_string(size) + " bytes)";
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file.string();
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (std::string err = Decode(bytes, out); !err.empty()) return file.string() + ": " + err;
  return "";
}

std::string KeptReplays::Write(const fs::path& file, const std::string& bytes) {
  std::string error;
  if (!eng::prefs_file::WriteAtomically(file, bytes, error)) return "cannot keep " + file.string() + ": " + error;
  return "";
}

std::string KeptReplays::Keep(const Recording& rec) {
  // A run without frames writes nothing and counts as success, so the last run kept before it
  // stays.
  if (rec.frames.empty()) return "";
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return "cannot make " + dir_.string() + ": " + ec.message();
  const int level = rec.header.mode == Mode::Campaign ? rec.header.level : 1;
  const std::string bytes = Encode(rec);
  // A daily run is kept apart from the Classic runs: its best is the best of its day.
  const bool daily = !rec.header.day.empty();
  // Every run with frames replaces the last one, whatever its score; the same encoded bytes serve
  // for the best below.
  if (std::string err = Write(daily ? DailyLastPath() : LastPath(rec.header.mode, level), bytes); !err.empty())
    return err;
  const fs::path best = daily ? DailyBestPath() : BestPath(rec.header.mode, level);
  Header keptHeader;
  Result kept;
  // Stays true when there is no best file or its summary cannot be decoded, so this run then
  // becomes the best.
  bool better = true;
  if (fs::is_regular_file(best, ec)) {
    std::ifstream in(best, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An equal score keeps the older run. Another day replaces the daily best even with a lower
    // score: 40 today takes the place of 120 from an earlier day.
    if (DecodeSummary(old, keptHeader, kept).empty())
      better = rec.result.score > kept.score || keptHeader.day != rec.header.day;
  }
  if (better)
    if (std::string err = Write(best, bytes); !err.empty()) return err;
  if (rec.header.mode == Mode::Campaign) DropOldLevels();
  return "";
}

void KeptReplays::DropOldLevels() {
  std::error_code ec;
  // Ordered by level, so begin() is the lowest one. A level's last and best files share an entry
  // and are removed together.
  std::map<int, std::vector<fs::path>> levels;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const int level = LevelOf(it->path().filename().string());
    // Names LevelOf does not know give 0, so the endless modes' and daily files are never up for
    // removal.
    if (level > 0) levels[level].push_back(it->path());
  }
  // The lowest levels go first: a player moves upwards and does not come back.
  while (levels.size() > static_cast<size_t>(kMaxLevels)) {
    for (const fs::path& p : levels.begin()->second) fs::remove(p, ec);
    levels.erase(levels.begin());
  }
}

std::string KeptReplays::SetAside() {
  std::error_code ec;
  // With no folder there is nothing to move, and that is success.
  if (!fs::exists(dir_, ec)) return "";
  // One copy, the newest: older set-aside folders go.
  const std::string prefix = dir_.filename().string() + ".bad-";
  for (fs::directory_iterator it(dir_.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind(prefix, 0) == 0) {
      // Removal has an error code of its own: the loop stops when ec is set, and one folder that
      // cannot be removed must not end it.
      std::error_code rm;
      fs::remove_all(it->path(), rm);
    }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  // The new name is in the same parent directory, so this is a plain rename of the whole folder.
  // Afterwards dir_ does not exist until Keep creates it again.
  fs::rename(dir_, dir_.parent_path() / (prefix + stamp), ec);
  if (ec) return "cannot set the replays aside: " + ec.message();
  return "";
}

}  // namespace replay
