// The game's settings (leaderboard server, document links, request value, ids, game
// services): the shipped file and the drop-ins beside it, then the system's and the
// player's settings files, then --config, the environment (VAYLO_SERVER_URL,
// VAYLO_PRIVACY_URL, VAYLO_TERMS_URL, VAYLO_GAME_ID, VAYLO_REQUEST_VALUE,
// VAYLO_GAME_SERVICES, VAYLO_GAME_SERVICES_URL) and --server-url, each above the one before.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

// Applies the file's members to config. A new domainUrl takes along the document links
// that pointed at the old one, unless the file gives them too. "requestValueFile" names
// a file holding the request value; a file that does not exist leaves the value as it
// was. Returns "" or an error naming the file and member.
std::string LoadConfigFile(const std::string& path, eng::GameConfig& config);
void ApplyConfigEnvironment(eng::GameConfig& config);
// Points the game at another server, taking along the links that followed the old one.
void MoveServer(eng::GameConfig& config, const std::string& domainUrl);

// The settings files below --config, lowest first: the shipped one, the *.json files of
// settings.d/ beside it (other packages' defaults, in name order), one settings.json
// in each folder of $XDG_CONFIG_DIRS (default /etc/xdg: the system's, from the last
// folder listed to the first), then the player's in $XDG_CONFIG_HOME (default ~/.config).
std::vector<std::string> SettingsFiles(const std::string& assetsDir);

// Every layer in order (files that do not exist are skipped; --config must exist).
std::string LoadSettings(const std::string& assetsDir, const std::string& configFile, const std::string& serverUrl,
                         eng::GameConfig& config);

}  // namespace app
