// The rewarded video: the video button asks the ad service for a video; one watched to
// the end gives 2 revives, then the button rests for 60 seconds of game time.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "ui/game_texts.h"
#include "ui/strings.h"

namespace {

constexpr int kVideoReward = 2;
constexpr float kRestSeconds = 60;

eng::Button* ButtonOf(eng::Node* n) { return n ? n->getComponent<eng::Button>() : nullptr; }

void SetInteractable(eng::Node* n, bool on) {
  if (eng::Button* b = ButtonOf(n)) b->interactable = on;
}

}  // namespace

void GameManagerScr::ShowRewardAd() {
  PlayClickSound();
  if (canShowAd) {
    if (platform_.ads) platform_.ads->Show(rewardedAdId);
    return;
  }
  if (eng::Button* b = ButtonOf(adButton); b && b->interactable) b->interactable = false;
}

void GameManagerScr::OnAdReady(const std::string& placement) {
  if (canShowAd && placement == rewardedAdId) SetInteractable(adButton, true);
}

void GameManagerScr::OnAdFinished(const std::string& /*placement*/, Result result) {
  // A skipped or failed video gives nothing and leaves the button as it is.
  if (result != Result::Finished) return;
  SetInteractable(adButton, false);
  canShowAd = false;
  revives += kVideoReward;
  ShowRewardNotice(kVideoReward);
  UpdateRevivesText();
  prefs().SetInt("revv", revives);
  StartRoutine(ResetAd());
}

void GameManagerScr::OnAdError(const std::string& /*message*/) {}

void GameManagerScr::OnAdStarted(const std::string& /*placement*/) {}

eng::Routine GameManagerScr::ResetAd() {
  // Game time: the rest does not run on while the time scale is 0. The button's caption
  // counts the rest down, so the player sees when the next video comes.
  eng::Label* caption = adButton && adButton->childCount() > 0 ? adButton->child(0)->getComponent<eng::Label>() : nullptr;
  const double until = scene().time().time + kRestSeconds;
  for (double left = kRestSeconds; left > 0; left = until - scene().time().time) {
    SetText(caption, GameTexts::Format("shop.videoIn", {std::to_string(static_cast<int>(std::ceil(left)))}));
    co_await eng::WaitSeconds(static_cast<float>(std::min(1.0, left)));
  }
  SetText(caption, GameTexts::Get("shop.watchVideo"));
  canShowAd = true;
  if (platform_.ads && platform_.ads->IsReady(rewardedAdId)) SetInteractable(adButton, true);
}
