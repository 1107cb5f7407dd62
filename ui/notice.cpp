// The short notice: one line over whatever is open that tells the player what an
// action did (or why it did nothing), gone after a few seconds of real time.
#include <string>

#include "core/game_manager.h"
#include "ui/game_texts.h"

namespace {

// Real time, so a notice also leaves a paused screen.
constexpr float kNoticeSeconds = 2.8f;

eng::Node* NoticeCanvas(eng::Label* text) {
  eng::Node* n = text ? &text->node() : nullptr;
  while (n && n->parent()) n = n->parent();
  return n;
}

}  // namespace

void GameManagerScr::ShowNotice(const std::string& text) {
  if (!noticeText) return;
  SetText(noticeText, text);
  Show(NoticeCanvas(noticeText), true);
  StartRoutine(HideNoticeLater(++noticeSerial));
}

void GameManagerScr::HideNotice() {
  ++noticeSerial;
  Show(NoticeCanvas(noticeText), false);
}

void GameManagerScr::NoticeCannotAfford(int price) {
  ShowNotice(GameTexts::Format("notice.cannotAfford", {std::to_string(price), std::to_string(revives)}));
}

eng::Routine GameManagerScr::HideNoticeLater(int serial) {
  co_await eng::WaitRealtime(kNoticeSeconds);
  if (serial == noticeSerial) Show(NoticeCanvas(noticeText), false);
}
