// Runs a shell command line for the tests that start whole programs, and hands back what
// it printed on standard output with how it ended.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace gametest {

struct CommandRun {
  int exitCode = -1;  // -1 when the command could not start or did not exit by itself
  std::string out;    // its standard output
};

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
  const int status = ::pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace gametest
