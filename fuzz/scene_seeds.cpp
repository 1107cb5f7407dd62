// Seeds for the scene_content fuzz target: splits content files into one small content
// file per node, template and values list, written without indentation (small files are
// kept whole too). They reach the same loader code as the whole files (every component,
// field and check the content uses) at a fraction of their size, so the fuzzer runs
// many times faster on them.
// Usage: fuzz_scene_seeds OUT_DIR FILE_OR_DIR...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A node larger than this is also written as its children, each its own top-level node,
// so that no part of it is cut off by the fuzzer's input size limit.
constexpr std::size_t kLargest = 8192;

struct Writer {
  fs::path dir;
  std::string stem;
  int count = 0;
  bool ok = true;
  void Write(const json& content) {
    const fs::path path = dir / (stem + "-" + std::to_string(count++) + ".json");
    std::ofstream out(path, std::ios::binary);
    out << content.dump() << '\n';
    if (!out) {
      std::fprintf(stderr, "fuzz_scene_seeds: cannot write %s\n", path.c_str());
      ok = false;
    }
  }
};

json ContentFile(const json& version, const char* member, json value) {
  json file = json::object();
  file["version"] = version;
  file[member] = std::move(value);
  return file;
}

// A node as a content file of its own; a large one again as each of its children.
void WriteNode(Writer& w, const json& version, const json& node) {
  const json file = ContentFile(version, "nodes", json::array({node}));
  w.Write(file);
  if (file.dump().size() <= kLargest || !node.is_object()) return;
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  for (const json& child : *children) WriteNode(w, version, child);
}

bool Split(const fs::path& file, const fs::path& outDir) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const json doc = json::parse(text, nullptr, false);
  Writer w{outDir, file.stem().string()};
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("version")) {
    // Not content this tool understands: kept as it is.
    std::ofstream(outDir / file.filename(), std::ios::binary) << text;
    return true;
  }
  // A small file is kept whole as well: its several items, in the shipped layout.
  if (text.size() <= kLargest) std::ofstream(outDir / file.filename(), std::ios::binary) << text;
  const json& version = doc["version"];
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.key() == "nodes" && it->is_array()) {
      for (const json& node : *it) WriteNode(w, version, node);
    } else if (it.key() == "templates" && it->is_object()) {
      for (auto t = it->begin(); t != it->end(); ++t)
        w.Write(ContentFile(version, "templates", json::object({{t.key(), t.value()}})));
    } else if (it.key() != "version") {
      w.Write(ContentFile(version, it.key().c_str(), it.value()));
    }
  }
  return w.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_scene_seeds OUT_DIR FILE_OR_DIR...\n");
    return 2;
  }
  const fs::path outDir = argv[1];
  std::error_code ec;
  fs::create_directories(outDir, ec);
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    } else {
      files.emplace_back(argv[i]);
    }
  }
  bool ok = !files.empty();
  for (const fs::path& f : files) ok = Split(f, outDir) && ok;
  return ok ? 0 : 1;
}
