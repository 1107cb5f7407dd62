// The analytics reporter of the desktop edition: one JSON object a line in
// analytics.jsonl of the data directory, each line flushed as it is written.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services.h"

namespace eng {

// Lines look like {"t":"2024-05-01T12:00:00.123Z","event":"level_start","level":"L1"};
// game over and level up carry "level" as a number, custom events are
// {"event":"custom","name":"buy_rgb"}. Events are also kept in memory (events()). When
// the file cannot be opened the events are only kept in memory.
class JsonlAnalytics : public Analytics {
 public:
  explicit JsonlAnalytics(const std::filesystem::path& dataDir);

  void LevelStart(const std::string& levelName) override;
  void GameOver(int levelIndex) override;
  void LevelUp(int levelIndex) override;
  void Event(const std::string& name) override;

  const std::vector<nlohmann::json>& events() const { return events_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void Write(nlohmann::json event);

  std::filesystem::path path_;
  std::ofstream out_;
  std::vector<nlohmann::json> events_;
};

}  // namespace eng
