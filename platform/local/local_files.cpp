// File helpers of the local services.
#include "platform/local/local_files.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/local/pref_file.h"

namespace eng {

std::string IsoTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return text;
}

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
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace eng
