// Reading the settings file and the environment overrides.
#include "app/config.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/file_read.h"

namespace app {

namespace {
std::map<std::string, std::string eng::GameConfig::*> Members() {
  return {{"privacyPolicyUrl", &eng::GameConfig::privacyPolicyUrl},
          {"termsOfServiceUrl", &eng::GameConfig::termsOfServiceUrl},
          {"domainUrl", &eng::GameConfig::domainUrl},
          {"gameId", &eng::GameConfig::gameId},
          {"achievement1000", &eng::GameConfig::achievement1000},
          {"achievement5000", &eng::GameConfig::achievement5000},
          {"achievement10000", &eng::GameConfig::achievement10000},
          {"achievementLevel1", &eng::GameConfig::achievementLevel1},
          {"achievementLevel10", &eng::GameConfig::achievementLevel10},
          {"achievementLevel50", &eng::GameConfig::achievementLevel50},
          {"achievementLevel100", &eng::GameConfig::achievementLevel100},
          {"requestValue", &eng::GameConfig::requestValue},
          {"extraCaFile", &eng::GameConfig::extraCaFile},
          {"gameServices", &eng::GameConfig::gameServices},
          {"gameServicesUrl", &eng::GameConfig::gameServicesUrl}};
}
// Settings that are whole numbers of milliseconds, at least 1.
std::map<std::string, long eng::GameConfig::*> MillisecondMembers() {
  return {{"httpConnectTimeoutMs", &eng::GameConfig::httpConnectTimeoutMs},
          {"httpTimeoutMs", &eng::GameConfig::httpTimeoutMs}};
}
}  // namespace

std::string LoadConfigFile(const std::string& path, eng::GameConfig& config) {
  std::string text;
  if (!eng::ReadWholeFile(path, text)) return path + ": cannot open";
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return path + ": not a JSON object";
  const auto members = Members();
  const auto millis = MillisecondMembers();
  for (auto& [key, value] : doc.items()) {
    if (key == "version") continue;
    if (auto ms = millis.find(key); ms != millis.end()) {
      if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 3600000)
        return path + ": /" + key + ": expected whole milliseconds from 1 to 3600000";
      config.*(ms->second) = value.get<long>();
      continue;
    }
    auto it = members.find(key);
    if (it == members.end()) return path + ": /" + key + ": unknown setting";
    if (!value.is_string()) return path + ": /" + key + ": expected a string";
    config.*(it->second) = value.get<std::string>();
  }
  return "";
}

void ApplyConfigEnvironment(eng::GameConfig& config) {
  auto env = [](const char* name, std::string& out) {
    if (const char* v = std::getenv(name); v && *v) out = v;
  };
  // The documents are served beside the boards: links that pointed at the old server
  // follow a new one, unless they are given themselves.
  const std::string oldBase = config.domainUrl;
  env("VAYLO_SERVER_URL", config.domainUrl);
  if (config.domainUrl != oldBase) {
    if (config.privacyPolicyUrl == oldBase + "privacy.html") config.privacyPolicyUrl = config.domainUrl + "privacy.html";
    if (config.termsOfServiceUrl == oldBase + "terms.html") config.termsOfServiceUrl = config.domainUrl + "terms.html";
  }
  env("VAYLO_PRIVACY_URL", config.privacyPolicyUrl);
  env("VAYLO_TERMS_URL", config.termsOfServiceUrl);
  env("VAYLO_GAME_ID", config.gameId);
  env("VAYLO_REQUEST_VALUE", config.requestValue);
  env("VAYLO_GAME_SERVICES", config.gameServices);
  env("VAYLO_GAME_SERVICES_URL", config.gameServicesUrl);
}

}  // namespace app
