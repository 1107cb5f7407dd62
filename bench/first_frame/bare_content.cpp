// The floor of a headless start: a bare process that reads and parses the same content
// files the game loads (settings, scene, texts, the banned-word list) and exits.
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
  // The banned-word list, one word a line.
  std::string words;
  if (!eng::ReadWholeFile((root / "banned_words.txt").string(), words)) return 1;
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < words.size(); at = end + 1) {
    end = words.find('\n', at);
    if (end == std::string::npos) end = words.size();
    if (end > at && words[at] != '#') lines.push_back(words.substr(at, end - at));
  }
  return values > 0 && !lines.empty() ? 0 : 1;
}
