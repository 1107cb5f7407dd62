// The game's side of the boards the server can prove: a run ticket fetched ahead of each
// run and put in its replay, the replay of a qualifying best sent to the verifier
// (SubmitReplay.php) and kept until the server has it, the verifier's verdict told to the
// player (ReplayStatus.php), and the daily board's score check.
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "leaderboard/board_text.h"
#include "leaderboard/nick_filter.h"
#include "leaderboard/replay_outbox.h"
#include "replay/format.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace {

constexpr int kFailedCheckLowest = 999999;

// A ticket as the server hands it out: printable ASCII, no longer than a replay holds.
bool IsTicket(const std::string& t) {
  if (t.empty() || t.size() > replay::kMaxTicketBytes) return false;
  for (unsigned char c : t)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// The UTC day a ticket was issued on: "1.<ms>.<day>.<nonce>.<mac>".
std::string TicketDay(const std::string& t) {
  const size_t a = t.find('.');
  const size_t b = a == std::string::npos ? a : t.find('.', a + 1);
  const size_t c = b == std::string::npos ? b : t.find('.', b + 1);
  if (c == std::string::npos) return "";
  return t.substr(b + 1, c - b - 1);
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The score check of the board a replay is for.
std::string CheckScriptOf(const replay::Header& h) {
  if (!h.day.empty()) return "GetDailyLowScore.php?day=" + h.day;
  if (h.mode == replay::Mode::Campaign) return "GetLowScore0.php";
  return h.mode == replay::Mode::Rain ? "GetLowScore2.php" : "GetLowScore.php";
}

// What a replay proves on its board: the height it came to, or in the campaign the level
// it completed (the levels completed, as the campaign board counts them).
int ProvenValue(const replay::Header& h, const replay::Result& res) {
  return h.mode == replay::Mode::Campaign ? h.level : res.score;
}

// Real seconds after start-up before the first ticket is asked for: the window's first
// frames do not share the machine with the HTTP client's start, and a player takes
// longer than this to press a mode button.
constexpr float kRunTicketStartDelay = 2.0f;

// Real seconds before each ReplayStatus.php question after a replay was queued (about a
// minute in all); a replay still pending after them is left to the board's mark.
constexpr float kReplayStatusWaits[] = {1.5f, 3, 6, 12, 24};

bool Reachable(eng::Platform& p) { return p.device && p.device->reachability() != eng::Reachability::None; }

}  // namespace

void GameManagerScr::FetchRunTicket() {
  if (!runTicket.empty() || runTicketFetching) return;
  runTicketFetching = true;
  StartRoutine(FetchRunTicketRoutine());
}

eng::Routine GameManagerScr::FetchRunTicketAfterStartUp() {
  co_await eng::WaitRealtime(kRunTicketStartDelay);
  FetchRunTicket();
}

eng::Routine GameManagerScr::FetchRunTicketRoutine() {
  const std::vector<eng::FormField> form{{"scr", platform_.config.requestValue}};
  const eng::HttpResult r = co_await BoardRequest("RunTicket.php", &form);
  runTicketFetching = false;
  // Offline or refused: the next run plays without one, and its replay is not sent.
  if (r.kind != eng::HttpResult::Kind::Body || r.tooLarge) co_return;
  const std::string t = Trimmed(r.body);
  if (IsTicket(t)) runTicket = t;
  else if (platform_.device) platform_.device->Log("Leaderboard: RunTicket.php answered no ticket");
}

std::string GameManagerScr::TakeRunTicket(const std::string& day) {
  std::string t = std::move(runTicket);
  runTicket.clear();
  // The server takes a daily replay only with a ticket of its day; one fetched before
  // midnight is of no use and a new one is asked for.
  if (!day.empty() && TicketDay(t) != day) t.clear();
  FetchRunTicket();
  return t;
}

void GameManagerScr::OfferRunReplay(std::string bytes) {
  if (!replayOutbox) return;
  StartRoutine(ConsiderRunReplay(std::move(bytes)));
}

eng::Routine GameManagerScr::ConsiderRunReplay(std::string bytes) {
  // A run left through the pause menu stores its best after its recording ended.
  co_await eng::NextFrame();
  if (KeepRunReplay(bytes)) SendWaitingReplays();
}

bool GameManagerScr::KeepRunReplay(const std::string& bytes) {
  if (!replayOutbox) return false;
  replay::Header h;
  replay::Result res;
  if (!replay::DecodeSummary(bytes, h, res).empty() || h.runTicket.empty() || ProvenValue(h, res) <= 0) return false;
  const eng::PreferenceStore& p = prefs();
  bool best = false;
  if (!h.day.empty()) best = p.HasKey("dday") && p.GetString("dday") == h.day && p.GetInt("dbest") == res.score;
  else if (h.mode == replay::Mode::Normal) best = p.GetInt("bscore") == res.score;
  else if (h.mode == replay::Mode::Rain) best = p.GetInt("bscore2") == res.score;
  // A campaign run proves its level once the level is completed: the level to play is
  // then the next one, and the board counts the levels completed ("clvl" minus 1).
  else if (h.mode == replay::Mode::Campaign) best = res.endedInFrame && p.GetInt("clvl") - 1 == h.level;
  if (!best) return false;
  if (std::string err = replayOutbox->Add(bytes); !err.empty()) {
    if (platform_.device) platform_.device->Log("Leaderboard: " + err);
    return false;
  }
  return true;
}

void GameManagerScr::SendWaitingReplays() {
  if (!replayOutbox || replaysSending) return;
  replaysSending = true;
  StartRoutine(SendReplaysRoutine());
}

eng::Routine GameManagerScr::SendReplaysRoutine() {
  // Replays added while this routine is sending are taken in a further round, not left
  // waiting for the next best or board view.
  std::set<std::filesystem::path> tried;
  bool more = true;
  bool stopped = false;
  while (more && !stopped) {
    more = false;
    for (const std::filesystem::path& file : replayOutbox->Waiting()) {
      if (!tried.insert(file).second) continue;
      more = true;
      std::string bytes;
      replay::Header h;
      replay::Result res;
      // What cannot be read or proves nothing is not kept.
      if (!leaderboard::ReplayOutbox::Read(file, bytes) || !replay::DecodeSummary(bytes, h, res).empty() ||
          h.runTicket.empty()) {
        replayOutbox->Remove(file);
        continue;
      }
      const eng::HttpResult check = co_await BoardRequest(CheckScriptOf(h), nullptr);
      // The server cannot be asked now: everything waits for the next try.
      if (check.kind != eng::HttpResult::Kind::Body) {
        stopped = true;
        break;
      }
      if ((check.tooLarge ? 0 : leaderboard::ParseLowestScore(check.body)) >= ProvenValue(h, res)) {
        replayOutbox->Remove(file);  // it no longer enters the board
        continue;
      }
      // Without a nickname the replay waits for the nickname panel of a next best.
      const std::string nick = lNick.empty() ? prefs().GetString("nick") : lNick;
      if (leaderboard::CheckNickname(nick, bannedWords).problem != nickname::Problem::None) {
        stopped = true;
        break;
      }
      const std::vector<eng::FormField> form{
          {"n", nick}, {"scr", platform_.config.requestValue}, {"r", leaderboard::Base64(bytes)}};
      const eng::HttpResult sent = co_await BoardRequest("SubmitReplay.php", &form);
      if (sent.kind == eng::HttpResult::Kind::Body) {
        const std::string answer = Trimmed(sent.body);
        if (platform_.device) platform_.device->Log("Leaderboard: replay " + answer);
        replayOutbox->Remove(file);
        StartRoutine(FollowReplay(answer));
        continue;
      }
      // Offline, the verifier's queue full, too many requests: kept for a later try.
      if (sent.kind == eng::HttpResult::Kind::NetworkError || sent.status == 503 || sent.status == 429) {
        stopped = true;
        break;
      }
      if (leaderboard::NameRefused(sent)) {
        ForgetRefusedNick(nick);
        stopped = true;
        break;  // kept: the next best asks for another name, and it goes then
      }
      // Refused for good (damaged, its ticket spent or stale, too large, a wrong value).
      if (platform_.device)
        platform_.device->Log("Leaderboard: the server refused a replay (" + std::to_string(sent.status) +
                              "): " + Trimmed(sent.body.substr(0, 200)));
      replayOutbox->Remove(file);
    }
  }
  replaysSending = false;
}

eng::Routine GameManagerScr::FollowReplay(std::string answer) {
  // "queued <id>": the verdict is to be asked for; "unverifiable <id>": the server said it.
  std::string status = answer.rfind("unverifiable ", 0) == 0 ? "unverifiable" : "";
  if (status.empty() && answer.rfind("queued ", 0) != 0) co_return;
  const std::string id = answer.substr(answer.find(' ') + 1);
  if (id.empty() || id.size() > 19 || id.find_first_not_of("0123456789") != std::string::npos) co_return;
  // Verifying a run takes a fraction of a second; a busy queue, up to a minute or so.
  for (std::size_t i = 0; status.empty() && i < std::size(kReplayStatusWaits); ++i) {
    co_await eng::WaitRealtime(kReplayStatusWaits[i]);
    const eng::HttpResult r = co_await BoardRequest("ReplayStatus.php?id=" + id, nullptr);
    // Unknown to the server (removed, another server): nothing to say.
    if (r.kind == eng::HttpResult::Kind::HttpError) co_return;
    if (r.kind == eng::HttpResult::Kind::Body && !r.tooLarge && Trimmed(r.body) != "pending") status = Trimmed(r.body);
  }
  const char* key = status == "verified"                 ? "leaderboard.replayVerified"
                    : status.rfind("rejected", 0) == 0     ? "leaderboard.replayRejected"
                    : status.rfind("unverifiable", 0) == 0 ? "leaderboard.replayUnverifiable"
                                                           : nullptr;
  if (!key) co_return;  // still pending, or an answer this game does not know
  if (platform_.device) platform_.device->Log("Leaderboard: replay " + id + " " + status.substr(0, 200));
  // The verdict waits for the death screen or the menu: a notice over a flight distracts.
  while (started && !lost) co_await eng::WaitRealtime(0.5f);
  ShowNotice(GameTexts::Get(key));
}

void GameManagerScr::SendDailyBestToBoard() {
  if (!Reachable(platform_)) {
    OpenRevivesText();
    return;
  }
  // The check hides the overlay again, or hands it on to the nickname panel.
  HoldWaitingOverlay(WaitFor::ScoreCheck);
  StartRoutine(CheckDailyBoard(dailyDay, prefs().GetInt("dbest")));
}

eng::Routine GameManagerScr::CheckDailyBoard(std::string day, int score) {
  const eng::HttpResult r = co_await BoardRequest("GetDailyLowScore.php?day=" + day, nullptr);
  int lowest = kFailedCheckLowest;
  if (r.kind == eng::HttpResult::Kind::Body) lowest = r.tooLarge ? 0 : leaderboard::ParseLowestScore(r.body);
  // A check that failed shows no panel; the run's replay still waits in the outbox, which
  // asks again before it sends.
  if (lowest < score) {
    OpenSelectNickPanel();
  } else {
    OpenRevivesText();
  }
  ReleaseWaitingOverlay(WaitFor::ScoreCheck);
}

void GameManagerScr::ShowDailyBoard() {
  PlayClickSound();
  SendWaitingReplays();
  StartRoutine(ViewDailyBoard(TodayUtc()));
}

eng::Routine GameManagerScr::ViewDailyBoard(std::string day) {
  Show(leaderboardCanvas, true);
  MarkDailyBoardPanel(day);
  SetText(leaderboardText, "");
  SetText(leaderboardErrorText, Strings::String30);
  const int serial = ++boardViewSerial;
  const eng::HttpResult winner = co_await BoardRequest("GetDailyWinner.php?day=" + day, nullptr);
  const eng::HttpResult r = co_await BoardRequest("Board.php?board=daily&day=" + day, nullptr);
  // A view started since (a tab, the panel opened again) owns the list now.
  if (serial != boardViewSerial) co_return;
  if (ShowViewFailure(r)) co_return;
  if (r.tooLarge) {
    SetText(leaderboardErrorText, Strings::String34);
    co_return;
  }
  // Yesterday's winner is shown when the server could say; without it the board alone.
  std::string text;
  if (winner.kind == eng::HttpResult::Kind::Body && !winner.tooLarge)
    text = leaderboard::WinnerMarkup(leaderboard::ValidUtf8(Trimmed(winner.body)), GameTexts::Get("daily.yesterday"));
  const std::string list = leaderboard::VerifiedBoardMarkup(leaderboard::ValidUtf8(r.body));
  // An empty board is a day nobody has flown yet, not a fault.
  if (list.empty()) SetText(leaderboardErrorText, GameTexts::Get("daily.noEntries"));
  if (leaderboardText) leaderboardText->text = text + list;
}
