// The build phase (blocks of section 24 dragged from cell to cell on a 7 x 3 grid, the
// arrangement stored as text), the tutorial run that follows it, and the end of a
// local load that lifts the start-up blockers.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "ui/game_texts.h"
#include "platform/engine/scene.h"

namespace {

constexpr size_t kBuildSection = 24;
// Optional world content: the grid's cell markers and the picked-up block's highlight.
const char* const kGridNode = "BuildGrid";
const char* const kPickedNode = "picked";

eng::Node* BuildSection(const GameManagerScr& gm) {
  return gm.blocksPool.size() > kBuildSection ? gm.blocksPool[kBuildSection] : nullptr;
}

// Nearest whole number, halves away from zero; never a negative zero.
float CellOf(float v) { return std::round(v) + 0.0f; }

bool StandsOn(const eng::Node& n, float x, float y) {
  const eng::Vec3 p = n.position();
  return p.x == x && p.y == y;
}

// Shows the grid while a block is held, with the highlight under the held block.
void ShowGrid(GameManagerScr& gm) {
  eng::Node* grid = gm.scene().Find(kGridNode);
  if (!grid) return;
  grid->setActive(gm.selectedBlock != nullptr);
  if (!gm.selectedBlock) return;
  if (eng::Node* picked = grid->find(kPickedNode)) {
    const eng::Vec3 p = gm.selectedBlock->position();
    picked->setPosition(eng::Vec3(p.x, p.y, picked->position().z));
  }
}

void DropBlock(GameManagerScr& gm) {
  if (!gm.selectedBlock) return;
  gm.selectedBlock = nullptr;
  ShowGrid(gm);
}

// A coordinate as the layout text writes it: whole numbers plainly ("-3", "0", "2"),
// others in the shortest form that reads back as the same float.
std::string CoordText(float v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  const bool whole = std::trunc(v) == v && std::fabs(v) < 1e9f;
  const auto res = whole ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A 32-bit integer: optional sign and digits, white space around allowed; anything
// else (empty, a fraction, letters, out of range) reads as 0.
int ParseCoord(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  bool negative = false;
  if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
  if (b == e) return 0;
  std::int64_t v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return 0;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return 0;
  return static_cast<int>(v);
}

std::vector<std::string> SplitBars(const std::string& s) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t bar = s.find('|', from);
    parts.push_back(s.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return parts;
    from = bar + 1;
  }
}

}  // namespace

void GameManagerScr::BuildPhaseDragStep() {
  eng::Node* section = BuildSection(*this);
  // Dragging lasts as long as the build phase: confirming ends it, and so does the back
  // key (the panel goes). The run flags say nothing here: a run left for the menu keeps
  // `started` set until the next run begins. A block still held is let go.
  if (!buildPhase || !Showing(buildPhaseCanvas) || !section || !cam) {
    DropBlock(*this);
    return;
  }
  const eng::Input& in = scene().input();
  const eng::Vec3 world = cam->ScreenToWorldPoint(in.pointerPosition());
  const float x = CellOf(world.x), y = CellOf(world.y);
  if (in.pointerDown()) {
    // The last child standing on the cell wins; an empty cell keeps the selection.
    for (eng::Node* c : section->children())
      if (StandsOn(*c, x, y)) selectedBlock = c;
    ShowGrid(*this);
    // A tap that went down and up within one frame holds nothing afterwards.
    if (in.pointerUp()) DropBlock(*this);
  } else if (in.pointerHeld() && selectedBlock) {
    if (y > 2 || y < 0 || x <= -mapSize || x >= mapSize) return;
    for (const eng::Node* c : section->children())
      if (StandsOn(*c, x, y)) return;
    selectedBlock->setPosition(eng::Vec3(x, y, 0));
    ShowGrid(*this);
  } else if (in.pointerUp()) {
    DropBlock(*this);
  }
}

void GameManagerScr::EndBuildPhase() {
  // Fly the arranged section as the tutorial, at normal speed.
  Show(tutorialUI, true);
  started = true;
  lost = false;
  UpdateScoreText();
  PlayClickSound();
  eng::Time& t = scene().time();
  if (t.timeScale < 1) t.timeScale = 1;
  // Store the layout as "x|y|x|y..." of every block in child order; an empty section stores "".
  std::string layout;
  if (eng::Node* section = BuildSection(*this)) {
    for (const eng::Node* c : section->children()) {
      const eng::Vec3 p = c->localPosition();
      layout += CoordText(p.x) + "|" + CoordText(p.y) + "|";
    }
  }
  if (!layout.empty()) layout.pop_back();
  prefs().SetString("blocks", layout);
  // The drag step stops with the build phase.
  Show(buildPhaseCanvas, false);
  buildPhase = false;
  DropBlock(*this);
}

void GameManagerScr::LoadBlocks() {
  eng::PreferenceStore& p = prefs();
  if (!p.HasKey("blocks")) {
    if (p.HasKey("tutorial")) p.DeleteKey("tutorial");
    return;
  }
  eng::Node* section = BuildSection(*this);
  if (!section) return;
  const std::vector<std::string> values = SplitBars(p.GetString("blocks"));
  // Pairs beyond the section's blocks and a final value without a partner are ignored.
  for (size_t k = 0; 2 * k + 1 < values.size() && k < section->childCount(); ++k) {
    eng::Node* block = section->child(k);
    const float x = static_cast<float>(ParseCoord(values[2 * k]));
    const float y = static_cast<float>(ParseCoord(values[2 * k + 1]));
    block->setLocalPosition(eng::Vec3(x, y, block->localPosition().z));
  }
}

void GameManagerScr::EndTutorial() {
  Show(gameUICanvas, true);
  ShowRunProgress();
  UpdateScoreText();
  isTutorial = false;
  scene().time().timeScale = 1;
  prefs().SetInt("tutorial", 1);
}

void GameManagerScr::ResetTutorial() {
  prefs().DeleteKey("tutorial");
  prefs().DeleteKey("blocks");
  isTutorial = true;
  CloseSettings();
  ShowNotice(GameTexts::Get("notice.tutorialNext"));
}

void GameManagerScr::EnableTouch() {
  ReleaseWaitingOverlay(WaitFor::Consent);
  Show(noTouchPanel, false);
  // The count stops at the largest it can hold (a cloud record may bring that many).
  if (plays < std::numeric_limits<int>::max()) plays += 1;
  prefs().SetInt("plays", plays);
  OpenRevivesText();
}
