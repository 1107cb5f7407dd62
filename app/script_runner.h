// Runs a parsed automation script against a session, between frames.
#pragma once

#include <string>
#include <vector>

#include "app/script.h"

namespace app {

class Session;

struct ScriptResult {
  int exitCode = 0;  // 0 fine, 1 a check or a player action failed, 2 a wrong line
  std::string message;
};

ScriptResult RunScript(Session& session, const std::vector<ScriptCommand>& commands, const std::string& scriptName);

}  // namespace app
