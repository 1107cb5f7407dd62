// The replays the game keeps in its data directory (replays/): the last and the best run
// of each endless mode, of the daily course (its best of the day) and of each campaign
// level, for the last kMaxLevels levels played. Every file is replaced atomically; the folder never holds more than
// kMaxFiles files of ours.
#pragma once

#include <filesystem>
#include <string>

#include "replay/format.h"

namespace replay {

class KeptReplays {
 public:
  static constexpr int kMaxLevels = 10;
  static constexpr int kMaxFiles = 6 + 2 * kMaxLevels;

  // `dataDir` is the game's data directory; the folder is made when the first run is
  // kept. Temporaries of writers that were killed are removed here.
  explicit KeptReplays(std::filesystem::path dataDir);

  // Keeps `rec` as the last run of its mode (and level), and as the best when its score
  // beats the kept best's (a best that cannot be read is replaced). "" or the error; an
  // error leaves every kept file as it was.
  std::string Keep(const Recording& rec);
  // The kept file's path (which may not exist).
  std::filesystem::path LastPath(Mode mode, int level) const;
  std::filesystem::path BestPath(Mode mode, int level) const;
  // The daily course's last run and best run of the day the best was flown on.
  std::filesystem::path DailyLastPath() const;
  std::filesystem::path DailyBestPath() const;
  bool HasBest(Mode mode, int level) const;
  // Reads a kept or any other replay file: "" or why not.
  static std::string Load(const std::filesystem::path& file, Recording& out);
  // Moves the folder aside as replays.bad-<UTC time> (the one copy, replacing an older
  // one): the tamper reaction's way of erasing them.
  std::string SetAside();
  const std::filesystem::path& folder() const { return dir_; }

 private:
  std::string Write(const std::filesystem::path& file, const std::string& bytes);
  void DropOldLevels();
  std::filesystem::path dir_;
};

}  // namespace replay
