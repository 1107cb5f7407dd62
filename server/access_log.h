// The access log: standard output, or one file a day that SIGHUP reopens (after
// logrotate moved it, or the folder was replaced).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/server_options.h"

namespace spdlog {
class logger;
}

namespace vs {

struct AccessLog {
  std::shared_ptr<spdlog::logger> logger;
  std::function<void()> reopen;  // closes and opens the file again; no-op on standard output
};

// Throws std::runtime_error naming the file when it cannot be opened for writing.
AccessLog MakeAccessLog(const ServerOptions& options);

// Printable ASCII only, cut short: a value from a request can never forge a log line.
std::string LogSafe(std::string_view s);

}  // namespace vs
