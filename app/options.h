// Command-line flags of the vaylo binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace app {

struct Options {
  bool help = false;
  bool version = false;       // print the version and exit
  bool verbose = false;       // debug lines (screen ratio, links, requests) on standard output
  std::string dataDir;        // default: $XDG_DATA_HOME/vaylo or ~/.local/share/vaylo
  std::string servicesDir;    // local game services' folder (default: $VAYLO_SERVICES_DIR, else <data dir>/services)
  std::string assetsDir;      // default: see FindAssetsDir (app/asset_dir.h)
  std::string configFile;     // settings overrides (JSON), above the system's and the player's
  std::string serverUrl;      // the leaderboard server, above every settings file and the environment
  std::optional<std::uint64_t> seed;
  bool headless = false;
  long frames = -1;           // -1: until quit (headless without a script: 600)
  double frameDt = 1.0 / 60;  // headless fixed frame time
  bool realTime = false;      // headless frames no quicker than the wall clock
  int windowW = 540, windowH = 1170;
  bool windowGiven = false;   // --window was passed (else the window fits the display)
  std::string script, dump, screenshot;
  std::string replay;         // a replay file to watch (headless: to check)
  bool fullscreen = false;
  bool autopilot = false;
  bool fresh = false;         // erase the game's files in the data directory first (tests)
  bool checkContent = false;  // load the content, report, exit
  std::string reachability = "local";
  std::string systemLanguage;  // override the system language ("lt", "ru", ...)
};

struct OptionsError {
  std::string message;
};

std::variant<Options, OptionsError> ParseOptions(int argc, const char* const* argv);
std::string UsageText();

}  // namespace app
