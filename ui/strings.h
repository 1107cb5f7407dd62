// The game's texts in English, Lithuanian and Russian: one static table that the
// game manager copies onto its labels after a change of language.
#pragma once

#include <string>
#include <utility>
#include <vector>

class Strings {
 public:
  // The current language code ("EN", "LT" or "RU"); empty before the first ChangeLanguage.
  static std::string Language;
  static std::string String1;
  static std::string String3;
  static std::string String6;
  static std::string String7;
  static std::string String8;
  static std::string String9;
  static std::string String10;
  static std::string String11;
  static std::string String13;
  static std::string String14;
  static std::string String15;
  static std::string String16;
  static std::string String17;
  static std::string String18;
  static std::string String19;
  static std::string String20;
  static std::string String21;
  static std::string String22;
  static std::string String23;
  static std::string String24;
  static std::string String25;
  static std::string String26;
  static std::string String27;
  static std::string String28;
  static std::string String30;
  static std::string String31;
  static std::string String32;
  static std::string String33;
  static std::string String34;
  static std::string String36;
  static std::string String37;
  static std::string String38;
  static std::string String39;
  static std::string String40;
  static std::string String41;
  static std::string String42;

  // Makes `language` current and fills every text. Only "EN", "LT" and "RU" (exactly,
  // case-sensitive) have texts; any other code gives English and makes "EN" current.
  static void ChangeLanguage(const std::string& language);

  // Every (field name, text) of one language, in field order; a code without texts of
  // its own gives English, as ChangeLanguage does. Does not change the current texts.
  static std::vector<std::pair<std::string, std::string>> Texts(const std::string& language);
};
