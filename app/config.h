// Build-time settings: read from a JSON settings file, then overridden by environment
// variables (VAYLO_SERVER_URL, VAYLO_PRIVACY_URL, VAYLO_TERMS_URL, VAYLO_GAME_ID,
// VAYLO_REQUEST_VALUE).
#pragma once

#include <string>

#include "platform/platform.h"

namespace app {

// Applies the file's members to config. Returns "" or an error naming the file and member.
std::string LoadConfigFile(const std::string& path, eng::GameConfig& config);
void ApplyConfigEnvironment(eng::GameConfig& config);

}  // namespace app
