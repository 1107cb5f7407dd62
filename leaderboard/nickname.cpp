// The nickname: asked for once in the nickname panel, checked by the rule the server
// applies too, remembered under "nick" and used for every later submission of a
// qualifying best, until the server refuses it.
#include "core/game_manager.h"
#include "ui/game_texts.h"
#include "leaderboard/nick_filter.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

void GameManagerScr::OpenSelectNickPanel() {
  eng::PreferenceStore& store = prefs();
  if (store.HasKey("nick")) {
    lNick = store.GetString("nick");
    SubmitScoreToLeaderboard();
    OpenRevivesText();
    return;
  }
  ReleaseWaitingOverlay(WaitFor::ScoreCheck);
  SetText(enterNickText, nickRefused ? GameTexts::Get("leaderboard.nickRefused") : Strings::String27);
  Show(enterNickPanel, true);
}

void GameManagerScr::EnterLeaderboardNick(eng::TextField& field) {
  if (field.text.empty()) return;
  const nickname::Verdict v = leaderboard::CheckNickname(field.text, bannedWords);
  // A name too short is let through to the submit button, which clears it; whatever else
  // the server would refuse is cleared at once.
  const bool keep = v.problem == nickname::Problem::None || (v.problem == nickname::Problem::TooShort && !v.name.empty());
  if (!keep) {
    field.text.clear();
    lNick.clear();
    prefs().DeleteKey("nick");
    return;
  }
  // Kept as the server will store it: normalised and trimmed, letter case unchanged.
  lNick = v.name;
  prefs().SetString("nick", lNick);
  nickRefused = false;
}

void GameManagerScr::SubmitScoreToLeaderboard() {
  // A remembered name from an older game is held to today's rule too.
  const nickname::Verdict v = leaderboard::CheckNickname(lNick, bannedWords);
  if (v.problem == nickname::Problem::None) {
    lNick = v.name;
    CloseSelectNickPanel();
    // A daily best goes only as its replay, once the attempt is over.
    if (DailyRun()) {
      SendWaitingReplays();
      OpenRevivesText();
      return;
    }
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

void GameManagerScr::ForgetRefusedNick(const std::string& sent) {
  if (platform_.device) platform_.device->Log("Leaderboard: the server refused the nickname; the next best asks for another");
  // A name typed since the submission left is not the one refused.
  if (lNick == sent) lNick.clear();
  eng::PreferenceStore& store = prefs();
  if (store.HasKey("nick") && leaderboard::CheckNickname(store.GetString("nick"), bannedWords).name == sent)
    store.DeleteKey("nick");
  nickRefused = true;
}
