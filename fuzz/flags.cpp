// Fuzz target: the command-line parser, with the input split at newlines into the
// arguments after the program name.
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz/fuzz_target.h"

VAYLO_FUZZ_TARGET(flags) {
  std::vector<std::string> args{"vaylo"};
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  if (args.size() > 64) args.resize(64);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  (void)app::ParseOptions(static_cast<int>(args.size()), argv.data());
  return 0;
}
