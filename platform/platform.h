// Everything the game needs from outside itself, handed to the game manager when the
// scene is built. The app (or a test) chooses the implementations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/services.h"

namespace eng {

// Build-time settings: overridable by a settings file, flags or the environment.
struct GameConfig {
  std::string privacyPolicyUrl = "http://127.0.0.1:8787/vaylo/privacy.html";
  std::string termsOfServiceUrl = "http://127.0.0.1:8787/vaylo/terms.html";
  std::string domainUrl = "http://127.0.0.1:8787/vaylo/";
  std::string gameId = "vaylo-desktop";
  std::string achievement1000 = "ach_score_1000";
  std::string achievement5000 = "ach_score_5000";
  std::string achievement10000 = "ach_score_10000";
  std::string achievementLevel1 = "ach_level_1";
  std::string achievementLevel10 = "ach_level_10";
  std::string achievementLevel50 = "ach_level_50";
  std::string achievementLevel100 = "ach_level_100";
  // Leaderboard client: the value every submission carries in "scr" (the local
  // server's; VAYLO_REQUEST_VALUE overrides it), an extra trusted CA file, time limits.
  std::string requestValue;
  std::string extraCaFile;
  long httpConnectTimeoutMs = 5000;
  long httpTimeoutMs = 10000;
  // The game services: "local" (a folder, the data directory's services/) or "server"
  // (accounts and saved games on vaylo-server at gameServicesUrl; empty: domainUrl).
  std::string gameServices = "local";
  std::string gameServicesUrl;
};

struct Platform {
  Device* device = nullptr;
  PreferenceStore* prefs = nullptr;
  GameServices* services = nullptr;
  Analytics* analytics = nullptr;
  AdService* ads = nullptr;
  AudioSystem* audio = nullptr;
  Http* http = nullptr;         // web requests of the leaderboard (null: every request fails)
  Random* random = nullptr;     // the platform's generator: uniform() and pick()
  std::uint64_t managerSeed = 0;  // seed of the manager's own generator r (0: from the clock)
  // Engine time of the scenes this process ran before the current one (the app adds a
  // scene's time when it reloads it): the cloud save's played time counts from start-up.
  double playedInEarlierScenes = 0;
  GameConfig config;
};

}  // namespace eng
