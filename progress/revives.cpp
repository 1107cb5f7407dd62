// The revive currency: the pickup, the count label and the death screen's pair of revive
// controls, checkpoints bought in 25-unit bands, and the reward notice.
#include <string>

#include "core/game_manager.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace {

// The purchase behind the checkpoint panel's confirming control.
void BuyStart(GameManagerScr& gm) {
  const int cost = gm.CheckpointCost();
  if (gm.revives < cost) {  // the panel stays open, and says why
    gm.NoticeCannotAfford(cost);
    return;
  }
  gm.revives -= cost;
  const int height = gm.camTransform ? static_cast<int>(gm.camTransform->position().y) : 0;
  if (gm.normalGameMode) gm.start = height;
  else gm.start2 = height;
  eng::PreferenceStore& store = gm.prefs();
  store.SetInt("revv", gm.revives);
  if (gm.normalGameMode) store.SetInt("start", gm.start);
  else store.SetInt("start2", gm.start2);
  gm.SaveData();
  gm.CloseCheckpointInfo();
  gm.UpdateRevivesText();
  gm.ShowNotice(GameTexts::Format("notice.checkpointBought", {std::to_string(height)}));
}

}  // namespace

void GameManagerScr::TakeRevive() {
  if (!canTakeRev) return;
  if (pickupRev) pickupRev->setPosition(eng::Vec3(0, -100, 0));
  revives += 2;
  prefs().SetInt("revv", revives);
  tookRevives = true;
  canTakeRev = false;
}

void GameManagerScr::UpdateRevivesText() {
  SetText(revivesText, std::to_string(static_cast<int>(revives)));
  UpdateShopItemStatus();  // a purchase just made shows as owned
  // An earning while the death screen is open swaps its revive controls at once.
  // A daily attempt offers neither.
  if (Showing(deadCanvas) && !DailyRun()) {
    const bool canPay = revives >= revivePrice;
    Show(deadCanvas->child(4), canPay);
    Show(deadCanvas->child(7), !canPay);
  }
}

void GameManagerScr::OpenRevivesText() {
  UpdateRevivesText();
  if (Showing(settingsCanvas) || Showing(shopCanvas) || Showing(leaderboardCanvas)) return;
  if (started && !lost) return;  // never over a run in progress
  if (revivesText) Show(&revivesText->node(), true);
}

void GameManagerScr::CloseRevivesText() {
  if (revivesText) Show(&revivesText->node(), false);
}

int GameManagerScr::CheckpointCost() const {
  // Single precision, each band truncated before the subtraction.
  const float camY = camTransform ? camTransform->position().y : 0;
  const int s = normalGameMode ? start : start2;
  return static_cast<int>(camY / 25.0f) - static_cast<int>(static_cast<float>(s) / 25.0f);
}

void GameManagerScr::OpenCheckpointInfo() {
  PlayClickSound();
  const int cost = CheckpointCost();
  if (checkpointPanel)
    if (eng::Node* c = checkpointPanel->child(0)) SetText(c->getComponent<eng::Label>(), "-" + std::to_string(cost));
  Show(checkpointPanel, true);
}

void GameManagerScr::BuyCheckpoint() {
  PlayClickSound();
  BuyStart(*this);
}

void GameManagerScr::CloseCheckpointInfo() {
  PlayClickSound();
  Show(checkpointPanel, false);
}

void GameManagerScr::CloseGetRevivesCanvas() {
  PlayClickSound();
  Show(getRevivesCanvas, false);
}

void GameManagerScr::ShowRewardNotice(int amount) {
  SetText(getRevivesText, Strings::String18 + std::to_string(amount));
  Show(getRevivesCanvas, true);
}
