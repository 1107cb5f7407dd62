// Texts of our own in the three languages, beside the fixed table of Strings: menu and
// button captions, panel titles and messages that the game's own table does not hold.
// They live in assets/texts/*.json; a label names one with its "textKey".
#pragma once

#include <map>
#include <string>
#include <vector>

namespace eng {
class Scene;
}

class GameTexts {
  struct Entry {
    std::string en, lt, ru;
  };

 public:
  // The texts of a folder, read but not yet in use.
  using Table = std::map<std::string, Entry>;

  // Reads every "*.json" of `dir` (in path order), replacing what was loaded before.
  // Throws eng::LoadError naming the file and the key on any problem: a key defined
  // twice, a language missing or not a string.
  static void LoadDirectory(const std::string& dir);
  // LoadDirectory in two steps: reading (which touches nothing shared, so it may run on
  // another thread while the scene is built) and putting the texts in use.
  static Table ReadDirectory(const std::string& dir);
  static void Use(Table table);

  // The text of `key` in the current language (Strings::Language), English when the
  // language has none; the key itself when no file defines it.
  static std::string Get(const std::string& key);
  static bool Has(const std::string& key);
  // Get(key) with "{0}", "{1}", ... replaced by the given values.
  static std::string Format(const std::string& key, const std::vector<std::string>& values);

  // Puts the current language's text on every label of the scene that names a key.
  static void Apply(const eng::Scene& scene);

  // Labels of the scene that name a key no file defines, as "node path: key" lines.
  static std::string UnknownKeys(const eng::Scene& scene);

 private:
  static Table table_;
};
