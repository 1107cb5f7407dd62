// Small file helpers shared by the local services: time stamps, whole-file reads and
// replacing a file without ever leaving a torn one.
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

}  // namespace eng
