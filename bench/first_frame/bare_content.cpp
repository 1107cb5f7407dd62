// The floor of a headless start: a bare process that reads and parses the same content
// files the game loads (settings, scene, texts) and exits.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_read.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_content ASSETS_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  std::vector<fs::path> files{root / "settings.json"};
  for (const char* dir : {"scene", "texts"})
    for (const auto& entry : fs::directory_iterator(root / dir))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin() + 1, files.end());
  size_t values = 0;
  for (const fs::path& f : files) {
    std::string text;
    if (!eng::ReadWholeFile(f.string(), text)) return 1;
    values += nlohmann::json::parse(text).size();
  }
  return values > 0 ? 0 : 1;
}
