// The current language's texts put on every label, the language button's flag, and the
// language selection panel.
#include <string>
#include <variant>
#include <utility>

#include "core/game_manager.h"
#include "platform/ui/widgets.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

void GameManagerScr::LoadLanguage() {
  // The menu's best-score label has its own words ("Highscore" or "Level").
  LoadBestScore();
  // Every label that shows a text of the table.
  const std::pair<eng::Label*, const std::string*> labels[] = {
      {leaveText, &Strings::String6},           {leaveText2, &Strings::String6},
      {restartText, &Strings::String7},         {reviveText, &Strings::String8},
      {reviveText2, &Strings::String8},         {continueText, &Strings::String9},
      {continueBuildPhaseText, &Strings::String9}, {pausedText, &Strings::String10},
      {newHighScoreText, &Strings::String11},   {soundsText, &Strings::String13},
      {musicText, &Strings::String14},          {settingsText, &Strings::String15},
      {buildPhaseInfoText, &Strings::String16}, {confirmGetRevivesText, &Strings::String17},
      {invertControlsText, &Strings::String19}, {touchControlsText, &Strings::String20},
      {yesText, &Strings::String21},            {yesText2, &Strings::String21},
      {yesText3, &Strings::String21},           {noText, &Strings::String22},
      {noText2, &Strings::String22},            {noText3, &Strings::String22},
      {qualityText, &Strings::String23},        {quitGameText, &Strings::String24},
      {logoutButtonText, &Strings::String25},   {logoutButtonText2, &Strings::String25},
      {submitText1, &Strings::String26},        {enterNickText, &Strings::String27},
      {enterNickText2, &Strings::String28},     {waitText1, &Strings::String30},
      {waitText2, &Strings::String30},          {buyText, &Strings::String31},
      {buyText2, &Strings::String31},           {buyText3, &Strings::String31},
      {buyText4, &Strings::String31},           {buyText5, &Strings::String31},
      {checkpointInfoText, &Strings::String32}, {gpgWarningText, &Strings::String33},
      {saveButtonText2, &Strings::String38},    {loginButtonText2, &Strings::String39},
  };
  for (const auto& [label, text] : labels) SetText(label, *text);
  // Captions and messages of our own follow the same language.
  GameTexts::Apply(node().scene());
  ShowDailyButton();
  // The name of the shop item on show.
  const std::string* item = &Strings::String37;
  if (shopOnHelpLine) item = &Strings::String37;
  else if (shopOnCustomization) item = &Strings::String36;
  else if (shopOnCustomBG) item = &Strings::String42;
  else if (shopOnBlackBG) item = &Strings::String41;
  SetText(shopItemNameText, *item);
  LoadShopTitles();
  // The language button shows the flag of the language in use.
  if (languageBtnImg) {
    if (Strings::Language == "LT") languageBtnImg->sprite = flag_lt;
    else if (Strings::Language == "RU") languageBtnImg->sprite = flag_ru;
    else languageBtnImg->sprite = flag_en;
  }
}

void GameManagerScr::SelectLanguage(const std::string& lang) {
  Strings::ChangeLanguage(lang);
  LoadLanguage();
  // Stored as passed, even a code without texts of its own.
  prefs().SetString("language", lang);
  CloseLanguageSelection();
}

void GameManagerScr::OpenLanguageSelection() {
  PlayClickSound();
  // The language in use is marked: its code in gold and bold beside its flag.
  if (selectLanguageCanvas)
    for (eng::Node* option : selectLanguageCanvas->children()) {
      const auto* b = option->getComponent<eng::Button>();
      const auto* code = b ? std::get_if<std::string>(&b->arg) : nullptr;
      eng::Label* label = code && option->childCount() > 0 ? option->child(0)->getComponent<eng::Label>() : nullptr;
      if (!label) continue;
      const bool current = *code == Strings::Language;
      label->color = current ? eng::Color{1, 0xD1 / 255.0f, 0x66 / 255.0f, 1} : eng::Color{0xF4 / 255.0f, 0xF6 / 255.0f, 0xFB / 255.0f, 1};
      label->bold = current;
    }
  Show(selectLanguageCanvas, true);
}

void GameManagerScr::CloseLanguageSelection() {
  PlayClickSound();
  Show(selectLanguageCanvas, false);
}
