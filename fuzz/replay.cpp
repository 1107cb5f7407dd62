// The corpus replay of the ordinary build: runs every file under the folders given
// through every fuzz target, so inputs that once crashed a target stay harmless. Prints
// how many inputs each target took and exits non-zero when none was found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace fuzz {

namespace {
std::map<std::string, TargetFn>& Targets() {
  static std::map<std::string, TargetFn> targets;
  return targets;
}
}  // namespace

bool RegisterTarget(const char* name, TargetFn fn) {
  Targets()[name] = fn;
  return true;
}

}  // namespace fuzz

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty() || fuzz::Targets().empty()) {
    std::fprintf(stderr, "fuzz_replay: no inputs or no targets\n");
    return 1;
  }
  std::vector<std::string> inputs;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const auto& [name, fn] : fuzz::Targets()) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& input : inputs) fn(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-14s %zu inputs in %.2f s\n", name.c_str(), inputs.size(), s);
  }
  return 0;
}
