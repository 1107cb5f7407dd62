// Loading and applying the texts of our own (see game_texts.h).
#include "ui/game_texts.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/engine/loader.h"
#include "platform/file_read.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"
#include "ui/strings.h"

// Keeps the loaded texts in one static table and answers from it in the language Strings::Language
// names at the time of the call. ReadDirectory builds and checks a table of its own, and Use then
// swaps it in whole, so a failed read leaves the texts in use as they were. Labels hold copies of
// their text: Apply has to run again after a change of language or table.
std::map<std::string, GameTexts::Entry> GameTexts::table_;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string NodePath(const eng::Node& n) {
  std::string path = n.name();
  for (const eng::Node* p = n.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

}  // namespace

void GameTexts::LoadDirectory(const std::string& dir) { Use(ReadDirectory(dir)); }

void GameTexts::Use(Table table) { table_ = std::move(table); }

GameTexts::Table GameTexts::ReadDirectory(const std::string& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json" && it->is_regular_file(ec)) files.push_back(it->path());
  // The loop also ends when the folder cannot be opened or read further, so the error is looked at
  // only here.
  if (ec) throw eng::LoadError(dir + ": cannot read the folder: " + ec.message());
  // Directory order is unspecified. Sorting makes the same file be blamed for a repeated key on
  // each run.
  std::sort(files.begin(), files.end());

  Table table;
  for (const fs::path& file : files) {
    const std::string where = file.string();
    json doc;
    try {
      std::string text;
      // Thrown inside the try, so it too leaves as a LoadError with the file's path.
      if (!eng::ReadWholeFile(file.string(), text)) throw std::runtime_error("cannot read the file");
      doc = json::parse(text);
    } catch (const std::exception& e) {
      throw eng::LoadError(where + ": not valid JSON: " + e.what());
    }
    // The order matters: contains is asked first because operator[] would add a null member for a
    // missing name.
    if (!doc.is_object() || !doc.contains("texts") || !doc["texts"].is_object())
      throw eng::LoadError(where + ": expected {\"version\": 1, \"texts\": {...}}");
    if (!doc.contains("version") || doc["version"] != 1) throw eng::LoadError(where + ": \"version\" must be 1");
    for (const auto& [key, value] : doc["texts"].items()) {
      const std::string at = where + ": texts." + key;
      if (table.count(key)) throw eng::LoadError(at + ": defined twice");
      if (!value.is_object()) throw eng::LoadError(at + ": expected {\"EN\": …, \"LT\": …, \"RU\": …}");
      Entry e;
      for (auto [code, target] : {std::pair{"EN", &e.en}, std::pair{"LT", &e.lt}, std::pair{"RU", &e.ru}}) {
        if (!value.contains(code) || !value[code].is_string())
          throw eng::LoadError(at + "." + code + ": missing, or not a string");
        *target = value[code].get<std::string>();
      }
      table.emplace(key, std::move(e));
    }
  }
  return table;
}

std::string GameTexts::Get(const std::string& key) {
  auto it = table_.find(key);
  // An unknown key comes back as its own text, so it shows on screen rather than leaving a blank.
  if (it == table_.end()) return key;
  if (Strings::Language == "LT") return it->second.lt;
  if (Strings::Language == "RU") return it->second.ru;
  return it->second.en;
}

bool GameTexts::Has(const std::string& key) { return table_.count(key) != 0; }

std::string GameTexts::Format(const std::string& key, const std::vector<std::string>& values) {
  std::string text = Get(key);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    // The search goes on after the inserted value. A value that contains its own mark, such as
    // "{0}" for {0}, would otherwise be replaced forever. Marks without a value stay in the text.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + values[i].size()))
      text.replace(at, mark.size(), values[i]);
  }
  return text;
}

void GameTexts::Apply(const eng::Scene& scene) {
  scene.ForEachNode([](eng::Node& n) {
    // Labels without a key are left alone, so texts set by other code survive.
    if (auto* l = n.getComponent<eng::Label>(); l && !l->textKey.empty()) l->text = Get(l->textKey);
  });
}

// Entries are joined with "; ", and an empty result means that each key named in the scene is
// defined.
std::string GameTexts::UnknownKeys(const eng::Scene& scene) {
  std::string out;
  scene.ForEachNode([&out](eng::Node& n) {
    if (auto* l = n.getComponent<eng::Label>(); l && !l->textKey.empty() && !Has(l->textKey))
      out += (out.empty() ? "" : "; ") + NodePath(n) + ": unknown textKey \"" + l->textKey + "\"";
  });
  return out;
}
