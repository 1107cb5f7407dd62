// The JSON dump of a running game: fields, nodes, shown panels, label texts, the store.
#pragma once

#include <nlohmann/json.hpp>

#include "world/game_setup.h"
#include "platform/prefs.h"

namespace app {

nlohmann::json DumpState(GameWorld& world, const eng::PreferenceStore& prefs);
nlohmann::json DumpPrefs(const eng::PreferenceStore& prefs);
// A node's unique path in the tree ("menuCanvas/normalPlayBtn", "3/obstacle#2").
std::string NodePath(const eng::Node& node);

}  // namespace app
