// The leaderboard routines: the view, the score check and the submission of each of the
// three boards, over domainUrl and the shared request value.
#include <string>

#include "core/game_manager.h"
#include "leaderboard/board_text.h"
#include "leaderboard/nick_filter.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace {

constexpr int kFailedCheckLowest = 999999;

using leaderboard::ParseLowestScore;

GameManagerScr::Board BoardOfView(const std::string& script) {
  if (script == "GetLeaderboard2.php") return GameManagerScr::Board::Rain;
  if (script == "GetLeaderboard0.php") return GameManagerScr::Board::Campaign;
  return GameManagerScr::Board::Normal;
}

bool IsHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

GameManagerScr::Board GameManagerScr::CurrentBoard() const {
  if (campaignMode) return Board::Campaign;
  return normalGameMode ? Board::Normal : Board::Rain;
}

int GameManagerScr::BoardValue(Board board) const {
  const eng::PreferenceStore& p = *platform_.prefs;
  switch (board) {
    case Board::Normal: return p.GetInt("bscore");
    case Board::Rain: return p.GetInt("bscore2");
    case Board::Campaign: return p.GetInt("clvl") - 1;  // levels completed
  }
  return 0;
}

eng::Pending<eng::HttpResult> GameManagerScr::BoardRequest(const std::string& script,
                                                          const std::vector<eng::FormField>* form) {
  if (!IsHttpUrl(domainUrl) || !platform_.http) {
    eng::Pending<eng::HttpResult> failed;
    const std::string why = platform_.http ? "domainUrl \"" + domainUrl + "\" is not an http(s) address"
                                           : "no HTTP client";
    if (platform_.device) platform_.device->Log("Leaderboard: " + script + " not requested: " + why);
    failed.resolve(eng::HttpResult::Network(why));
    return failed;
  }
  const std::string url = domainUrl + script;
  return form ? platform_.http->PostForm(url, *form) : platform_.http->Get(url);
}

bool GameManagerScr::ShowViewFailure(const eng::HttpResult& r) {
  SetText(leaderboardErrorText, "");
  if (r.kind == eng::HttpResult::Kind::NetworkError) {
    SetText(leaderboardErrorText, GameTexts::Get("leaderboard.networkError"));
    return true;
  }
  if (r.kind == eng::HttpResult::Kind::HttpError) {
    SetText(leaderboardErrorText, GameTexts::Get("leaderboard.httpError"));
    return true;
  }
  return false;
}

eng::Routine GameManagerScr::ViewBoard(std::string script) {
  Show(leaderboardCanvas, true);
  MarkBoardPanel(BoardOfView(script));
  SetText(leaderboardText, "");
  SetText(leaderboardErrorText, Strings::String30);
  const int serial = ++boardViewSerial;
  const eng::HttpResult r = co_await BoardRequest(script, nullptr);
  // A view started after this one (the panel closed and opened again, another board's
  // tab) owns the list now: this answer would show a second list under it.
  if (serial != boardViewSerial) co_return;
  if (ShowViewFailure(r)) co_return;
  // Our server answers an empty board with an empty list; any other answer without a
  // text is the fault it always was.
  if (!r.tooLarge && r.body.empty()) {
    SetText(leaderboardErrorText, GameTexts::Get(r.status == 200 ? "leaderboard.noEntries" : "leaderboard.internetError"));
    co_return;
  }
  // Counted in characters of the decoded text; a body too long to read counts as too long.
  const std::string text = leaderboard::ValidUtf8(r.body);
  if (r.tooLarge || leaderboard::CountCharacters(text) >= leaderboard::kMaxViewCharacters) {
    SetText(leaderboardErrorText, Strings::String34);
    co_return;
  }
  if (leaderboardText) leaderboardText->text += leaderboard::BoardMarkup(text);
}

eng::Routine GameManagerScr::CheckBoard(std::string script, Board board) {
  const eng::HttpResult r = co_await BoardRequest(script, nullptr);
  // A failed check never qualifies; a body that is no number (or too long to read) reads as 0.
  int lowest = kFailedCheckLowest;
  if (r.kind == eng::HttpResult::Kind::Body) lowest = r.tooLarge ? 0 : ParseLowestScore(r.body);
  // A best the server could not be asked about is kept to be sent later; one that does
  // not enter the board needs nothing more.
  if (r.kind != eng::HttpResult::Kind::Body) MarkUnsent(board, true);
  else if (lowest >= BoardValue(board)) MarkUnsent(board, false);
  if (lowest < BoardValue(board)) {
    OpenSelectNickPanel();
  } else {
    OpenRevivesText();
  }
  ReleaseWaitingOverlay(WaitFor::ScoreCheck);
}

eng::Routine GameManagerScr::SubmitBoard(std::string script, Board board) {
  HoldWaitingOverlay(WaitFor::Submission);
  const std::vector<eng::FormField> form{
      {"n", lNick}, {"s", std::to_string(BoardValue(board))}, {"scr", platform_.config.requestValue}};
  // A failed submission is not reported; its best stays marked and is sent again later.
  // A name the server refuses (a word added to its list, a rule an older game did not
  // know) is forgotten, so the next qualifying best asks for another.
  const std::string sent = lNick;
  const eng::HttpResult r = co_await BoardRequest(script, &form);
  if (leaderboard::NameRefused(r)) ForgetRefusedNick(sent);
  MarkUnsent(board, r.kind != eng::HttpResult::Kind::Body);
  ReleaseWaitingOverlay(WaitFor::Submission);
}

namespace {

const char* UnsentKey(GameManagerScr::Board b) {
  switch (b) {
    case GameManagerScr::Board::Rain: return "unsent2";
    case GameManagerScr::Board::Campaign: return "unsent0";
    default: return "unsent";
  }
}

int BoardBit(GameManagerScr::Board b) { return 1 << static_cast<int>(b); }

}  // namespace

void GameManagerScr::MarkUnsent(Board board, bool unsent) {
  if (unsent) prefs().SetInt(UnsentKey(board), 1);
  else if (prefs().HasKey(UnsentKey(board))) prefs().DeleteKey(UnsentKey(board));
}

void GameManagerScr::RetryUnsentBests() {
  for (Board b : {Board::Normal, Board::Rain, Board::Campaign}) {
    if (prefs().GetInt(UnsentKey(b)) != 1 || (unsentRetrying & BoardBit(b))) continue;
    unsentRetrying |= BoardBit(b);
    StartRoutine(RetryUnsent(b));
  }
}

// The check and the submission again, quietly: no overlay, no nickname panel (without a
// nickname the best waits for the next new best to ask for one).
eng::Routine GameManagerScr::RetryUnsent(Board board) {
  static constexpr const char* kCheck[] = {"GetLowScore.php", "GetLowScore2.php", "GetLowScore0.php"};
  static constexpr const char* kSubmit[] = {"SetScore.php", "SetScore2.php", "SetScore0.php"};
  const int i = static_cast<int>(board);
  const eng::HttpResult check = co_await BoardRequest(kCheck[i], nullptr);
  if (check.kind == eng::HttpResult::Kind::Body) {
    const int lowest = check.tooLarge ? 0 : ParseLowestScore(check.body);
    if (lowest >= BoardValue(board)) {
      MarkUnsent(board, false);
    } else if (const std::string nick = lNick.empty() ? prefs().GetString("nick") : lNick;
               leaderboard::CheckNickname(nick, bannedWords).problem == nickname::Problem::None) {
      const std::vector<eng::FormField> form{
          {"n", nick}, {"s", std::to_string(BoardValue(board))}, {"scr", platform_.config.requestValue}};
      const eng::HttpResult sent = co_await BoardRequest(kSubmit[i], &form);
      if (leaderboard::NameRefused(sent)) ForgetRefusedNick(nick);
      MarkUnsent(board, sent.kind != eng::HttpResult::Kind::Body);
    }
  }
  unsentRetrying &= ~BoardBit(board);
}

eng::Routine GameManagerScr::GetLeaderboard() { return ViewBoard("GetLeaderboard.php"); }
eng::Routine GameManagerScr::GetLeaderboard2() { return ViewBoard("GetLeaderboard2.php"); }
eng::Routine GameManagerScr::GetLeaderboard0() { return ViewBoard("GetLeaderboard0.php"); }
eng::Routine GameManagerScr::CheckLowScore() { return CheckBoard("GetLowScore.php", Board::Normal); }
eng::Routine GameManagerScr::CheckLowScore2() { return CheckBoard("GetLowScore2.php", Board::Rain); }
eng::Routine GameManagerScr::CheckLowScore0() { return CheckBoard("GetLowScore0.php", Board::Campaign); }
eng::Routine GameManagerScr::SetScore() { return SubmitBoard("SetScore.php", Board::Normal); }
eng::Routine GameManagerScr::SetScore2() { return SubmitBoard("SetScore2.php", Board::Rain); }
eng::Routine GameManagerScr::SetScore0() { return SubmitBoard("SetScore0.php", Board::Campaign); }

void GameManagerScr::CloseLeaderboard() {
  PlayClickSound();
  Show(leaderboardCanvas, false);
}
