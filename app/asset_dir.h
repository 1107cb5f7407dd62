// Where the game's content (settings.json, scene/, texts/, legal/) is found at run time.
#pragma once

#include <string>

namespace app {

// The first folder that holds the content, in this order: $VAYLO_ASSETS_DIR; the
// installed layout beside the binary (<bin>/../share/<shareName>, e.g. /usr/games/vaylo ->
// /usr/share/vaylo); the same folder under the install prefix this binary was built for;
// the source tree of a development build. Empty when none holds it. The server's verifier
// looks for the copy its own package ships ("vaylo-server/content"), never the game's.
std::string FindAssetsDir(const std::string& shareName = "vaylo");

// Whether `dir` holds the game's content (a settings file and a scene folder).
bool HoldsAssets(const std::string& dir);

}  // namespace app
