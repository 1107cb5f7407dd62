// JsonlAnalytics: appends one event a line and flushes it.
#include "platform/local/analytics_jsonl.h"

#include <system_error>

#include "platform/local/local_files.h"

namespace eng {

using nlohmann::json;

JsonlAnalytics::JsonlAnalytics(const std::filesystem::path& dataDir) : path_(dataDir / "analytics.jsonl") {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  out_.open(path_, std::ios::app | std::ios::binary);
}

void JsonlAnalytics::Write(json event) {
  json line = {{"t", IsoTimeNow()}};
  line.update(event);
  if (out_.is_open()) {
    // Names are the game's own, but a stray byte must not end the game.
    out_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    out_.flush();
  }
  events_.push_back(std::move(line));
}

void JsonlAnalytics::LevelStart(const std::string& levelName) { Write({{"event", "level_start"}, {"level", levelName}}); }
void JsonlAnalytics::GameOver(int levelIndex) { Write({{"event", "game_over"}, {"level", levelIndex}}); }
void JsonlAnalytics::LevelUp(int levelIndex) { Write({{"event", "level_up"}, {"level", levelIndex}}); }
void JsonlAnalytics::Event(const std::string& name) { Write({{"event", "custom"}, {"name", name}}); }

}  // namespace eng
