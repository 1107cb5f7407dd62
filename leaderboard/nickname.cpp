// The nickname: asked for once in the nickname panel, filtered, remembered under "nick"
// and used for every later submission of a qualifying best.
#include "core/game_manager.h"
#include "ui/game_texts.h"
#include "leaderboard/nick_filter.h"

void GameManagerScr::OpenSelectNickPanel() {
  eng::PreferenceStore& store = prefs();
  if (store.HasKey("nick")) {
    lNick = store.GetString("nick");
    SubmitScoreToLeaderboard();
    OpenRevivesText();
    return;
  }
  Show(afkCanvas, false);
  Show(enterNickPanel, true);
}

void GameManagerScr::EnterLeaderboardNick(eng::TextField& field) {
  if (field.text.empty()) return;
  if (leaderboard::ContainsBannedWord(field.text, bannedWords)) {
    field.text.clear();
    lNick.clear();
    prefs().DeleteKey("nick");
    return;
  }
  lNick = field.text;
  prefs().SetString("nick", lNick);
}

void GameManagerScr::SubmitScoreToLeaderboard() {
  if (!lNick.empty() && leaderboard::LongEnough(lNick)) {
    CloseSelectNickPanel();
    switch (CurrentBoard()) {
      case Board::Campaign: StartRoutine(SetScore0()); break;
      case Board::Normal: StartRoutine(SetScore()); break;
      case Board::Rain: StartRoutine(SetScore2()); break;
    }
    OpenRevivesText();
    return;
  }
  if (enterNickPanel && enterNickPanel->childCount() > 1)
    if (auto* field = enterNickPanel->child(1)->getComponent<eng::TextField>()) field->text.clear();
  prefs().DeleteKey("nick");
  OpenSelectNickPanel();
  ShowNotice(GameTexts::Get("notice.nickTooShort"));
}

void GameManagerScr::CloseSelectNickPanel() { Show(enterNickPanel, false); }
