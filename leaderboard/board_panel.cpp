// The leaderboard panel around the list: a tab per board (the one shown is marked, a
// press on another shows that board), its title, and the player's own row marked.
#include <string>

#include "core/game_manager.h"
#include "ui/game_texts.h"

namespace {

constexpr const char* kTabs[] = {"tabClassic", "tabRain", "tabCampaign"};
const eng::Color kShownTab{0x3F / 255.0f, 0xA7 / 255.0f, 0xF5 / 255.0f, 1};
const eng::Color kOtherTab{0x56 / 255.0f, 0x62 / 255.0f, 0x7A / 255.0f, 1};

int TabOf(GameManagerScr::Board b) {
  switch (b) {
    case GameManagerScr::Board::Normal: return 0;
    case GameManagerScr::Board::Rain: return 1;
    case GameManagerScr::Board::Campaign: return 2;
  }
  return 0;
}

eng::Node* Tab(eng::Node* panel, int i) {
  if (!panel) return nullptr;
  for (eng::Node* c : panel->children())
    if (c->name() == kTabs[i]) return c;
  return nullptr;
}

// The panel's title: the leaderboard's, or the daily board's with its day.
void SetTitle(eng::Node* panel, const std::string& text) {
  if (!panel) return;
  for (eng::Node* c : panel->children())
    if (c->name() == "title")
      if (auto* l = c->getComponent<eng::Label>()) l->text = text;
}

void MarkTabs(eng::Node* panel, int shown) {
  for (int i = 0; i < 3; ++i)
    if (eng::Node* tab = Tab(panel, i))
      if (auto* img = tab->getComponent<eng::Image>()) img->color = i == shown ? kShownTab : kOtherTab;
}

}  // namespace

void GameManagerScr::MarkBoardPanel(Board board) {
  MarkTabs(leaderboardCanvas, TabOf(board));
  SetTitle(leaderboardCanvas, GameTexts::Get("leaderboard.title"));
  if (leaderboardText) leaderboardText->highlight = lNick;
}

void GameManagerScr::MarkDailyBoardPanel(const std::string& day) {
  MarkTabs(leaderboardCanvas, -1);
  SetTitle(leaderboardCanvas, GameTexts::Format("daily.boardTitle", {day}));
  if (leaderboardText) leaderboardText->highlight = lNick;
}

void GameManagerScr::ShowBoardTab(int board) {
  PlayClickSound();
  switch (board) {
    case 1: StartRoutine(GetLeaderboard2()); break;
    case 2: StartRoutine(GetLeaderboard0()); break;
    default: StartRoutine(GetLeaderboard()); break;
  }
}
