// Reading the settings files in their layers and the environment overrides.
#include "app/config.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/file_read.h"

namespace app {

namespace {
// Builds the game's settings by laying files, environment variables and a server address over one
// GameConfig, each later layer overwriting only what it names. LoadSettings drives it: it walks
// the paths from SettingsFiles, lowest first, passes each existing one to LoadConfigFile, then
// applies the environment and the given server address. Changes of server go through MoveServer,
// so the document links can follow. Errors travel back as text, with "" for success; the first one
// ends the load and leaves config with the layers applied before it.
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

// The request value in a file of its own (the local server's, made when it was
// installed): its first line. "" with ok when the file does not exist.
std::string ReadRequestValueFile(const std::string& settingsPath, const std::string& file, std::string& value) {
  std::ifstream in(file);
  if (!in) {
    // errno still belongs to the failed open here, so nothing may be called in between. It tells a
    // missing file, which is fine, from one that exists but cannot be read.
    if (errno == ENOENT) return "";
    return settingsPath + ": /requestValueFile: cannot read " + file + ": " + std::strerror(errno);
  }
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  // Only the first line counts: a file that starts with a blank line is refused even when text
  // follows. Trailing blanks and a carriage return were cut above, leading blanks stay.
  if (line.empty()) return settingsPath + ": /requestValueFile: " + file + " is empty";
  value = line;
  return "";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  // A variable set to nothing counts as not set.
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
}  // namespace

void MoveServer(eng::GameConfig& config, const std::string& domainUrl) {
  // The documents are served beside the boards: links that pointed at the old server
  // follow a new one.
  const std::string oldBase = config.domainUrl;
  config.domainUrl = domainUrl;
  if (domainUrl == oldBase) return;
  // Base and file name are joined with no slash between them, so the base must end in its own.
  // Moving from "A/" to "B/" turns "A/privacy.html" into "B/privacy.html"; a link with any other
  // text stays as it is.
  if (config.privacyPolicyUrl == oldBase + "privacy.html") config.privacyPolicyUrl = domainUrl + "privacy.html";
  if (config.termsOfServiceUrl == oldBase + "terms.html") config.termsOfServiceUrl = domainUrl + "terms.html";
}

std::string LoadConfigFile(const std::string& path, eng::GameConfig& config) {
  std::string text;
  if (!eng::ReadWholeFile(path, text)) return path + ": cannot open";
  // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
  // turns into an error text.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return path + ": not a JSON object";
  if (doc.contains("requestValue") && doc.contains("requestValueFile"))
    return path + ": give requestValue or requestValueFile, not both";
  // Checked whole before anything applies, so a wrong file changes nothing.
  eng::GameConfig next = config;
  const auto members = Members();
  const auto millis = MillisecondMembers();
  std::string valueFile;
  for (auto& [key, value] : doc.items()) {
    if (key == "version") continue;
    if (auto ms = millis.find(key); ms != millis.end()) {
      // The type test comes first because get throws on a string. 1500 passes, while 1500.0 is a
      // floating-point number and is refused.
      if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 3600000)
        return path + ": /" + key + ": expected whole milliseconds from 1 to 3600000";
      next.*(ms->second) = value.get<long>();
      continue;
    }
    if (key == "requestValueFile") {
      if (!value.is_string() || value.get<std::string>().empty()) return path + ": /" + key + ": expected a file name";
      // The name is opened as written, so a relative one is looked up from the working directory
      // and not from the settings file's folder.
      valueFile = value.get<std::string>();
      continue;
    }
    auto it = members.find(key);
    if (it == members.end()) return path + ": /" + key + ": unknown setting";
    if (!value.is_string()) return path + ": /" + key + ": expected a string";
    // domainUrl has passed the string check but waits until the loop is over: MoveServer compares
    // the links with the old address, and the result must not depend on the order of the keys.
    if (key != "domainUrl") next.*(it->second) = value.get<std::string>();
  }
  if (doc.contains("domainUrl")) {
    // Links the same file gives stay as given.
    const std::string privacy = next.privacyPolicyUrl, terms = next.termsOfServiceUrl;
    MoveServer(next, doc["domainUrl"].get<std::string>());
    if (doc.contains("privacyPolicyUrl")) next.privacyPolicyUrl = privacy;
    if (doc.contains("termsOfServiceUrl")) next.termsOfServiceUrl = terms;
  }
  if (!valueFile.empty())
    if (std::string err = ReadRequestValueFile(path, valueFile, next.requestValue); !err.empty()) return err;
  // The only write to config. The value file is read just before it, so a failure there also
  // leaves config untouched.
  config = next;
  return "";
}

void ApplyConfigEnvironment(eng::GameConfig& config) {
  auto env = [](const char* name, std::string& out) {
    if (const char* v = std::getenv(name); v && *v) out = v;
  };
  // The server goes first: moving it may rewrite both links, and the link variables below must
  // have the last word.
  if (const char* url = std::getenv("VAYLO_SERVER_URL"); url && *url) MoveServer(config, url);
  env("VAYLO_PRIVACY_URL", config.privacyPolicyUrl);
  env("VAYLO_TERMS_URL", config.termsOfServiceUrl);
  env("VAYLO_GAME_ID", config.gameId);
  env("VAYLO_REQUEST_VALUE", config.requestValue);
  env("VAYLO_GAME_SERVICES", config.gameServices);
  env("VAYLO_GAME_SERVICES_URL", config.gameServicesUrl);
}

std::vector<std::string> SettingsFiles(const std::string& assetsDir) {
  std::vector<std::string> files{assetsDir + "/settings.json"};
  // What other packages installed beside the game say (the local server's: use its
  // accounts), in name order; below every file a person edits.
  std::vector<std::string> dropIns;
  std::error_code ec;
  // With the error code passed in, a missing settings.d gives an empty walk instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(assetsDir + "/settings.d", ec)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".json" && name.front() != '.') dropIns.push_back(e.path().string());
  }
  // The directory walk has no set order. Sorting makes it repeatable, by characters and not by
  // number: "10-a.json" comes before "9-b.json", so the latter wins.
  std::sort(dropIns.begin(), dropIns.end());
  files.insert(files.end(), dropIns.begin(), dropIns.end());
  // XDG: the system's folders, the most important first; applied last.
  std::vector<std::string> system;
  std::stringstream dirs(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"));
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && dir.front() == '/') system.push_back(dir + "/vaylo/settings.json");
  // Reversed because later files override earlier ones: "/a:/b" adds /b's file and then /a's, so
  // /a wins.
  files.insert(files.end(), system.rbegin(), system.rend());
  std::string home = EnvOr("XDG_CONFIG_HOME", "");
  // A relative XDG_CONFIG_HOME is ignored as if unset. Without HOME as well, there is no player's
  // file in the list.
  if (home.empty() || home.front() != '/') home = EnvOr("HOME", "").empty() ? "" : EnvOr("HOME", "") + "/.config";
  if (!home.empty()) files.push_back(home + "/vaylo/settings.json");
  return files;
}

std::string LoadSettings(const std::string& assetsDir, const std::string& configFile, const std::string& serverUrl,
                         eng::GameConfig& config) {
  std::error_code ec;
  for (const std::string& file : SettingsFiles(assetsDir)) {
    if (!std::filesystem::exists(file, ec)) continue;
    if (std::string err = LoadConfigFile(file, config); !err.empty()) return err;
  }
  if (!configFile.empty())
    if (std::string err = LoadConfigFile(configFile, config); !err.empty()) return err;
  ApplyConfigEnvironment(config);
  // Applied after the environment, so it beats VAYLO_SERVER_URL. A link from VAYLO_PRIVACY_URL
  // survives unless it is exactly the replaced server's own page.
  if (!serverUrl.empty()) MoveServer(config, serverUrl);
  return "";
}

}  // namespace app
