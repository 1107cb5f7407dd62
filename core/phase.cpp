// Phases of height in the endless modes (faster climb, a new sky colour) and the score
// labels: height and distance to the best, or the campaign progress bar.
#include <algorithm>
#include <string>

#include "core/game_manager.h"
#include "platform/engine/scene.h"

void GameManagerScr::PhaseCheck() {
  if (!balloonTransform) return;
  // Strict: exactly on the boundary is still the old phase. One phase a frame at most.
  if (balloonTransform->localPosition().y > nextPhaseScore * phase) {
    phase = phase + 1;
    increase = increase + levelSpeed * static_cast<float>(phase * 150);
    StartRoutine(ChangeBackgroundColor());
  }
}

eng::Color GameManagerScr::PhaseColor() const {
  if (isBlackBG) return blackColor;
  if (isCustomBG) return customColor;
  if (bgColors.empty()) return eng::Color{};
  const int p = phase;
  if (p >= 0 && static_cast<size_t>(p) < bgColors.size()) return bgColors[static_cast<size_t>(p)];
  return bgColors.back();
}

eng::Routine GameManagerScr::ChangeBackgroundColor() {
  if (inStorm || !cam) co_return;
  const eng::Color target = PhaseColor();
  for (int i = 0; i < 100; ++i) {
    // A storm that begins meanwhile lets the remaining steps run through unwaited.
    if (inStorm) continue;
    cam->backgroundColor = eng::Lerp(cam->backgroundColor, target, 0.1f);
    co_await eng::WaitSeconds(0.01f);
  }
  cam->backgroundColor = target;
}

void GameManagerScr::UpdateScoreText() {
  if (!camTransform) return;
  const float camY = camTransform->position().y;
  if (campaignMode) {
    // Fill amounts are fractions: above 300 the bar simply shows full.
    const float fill = std::clamp(camY / 300, 0.0f, 1.0f);
    if (lvlProgressBar2) lvlProgressBar2->fillAmount = fill;
    if (lvlProgressBar) lvlProgressBar->fillAmount = fill;
    return;
  }
  const int height = static_cast<int>(camY);
  SetText(scoreText, std::to_string(height));
  if (newRecord) return;
  const int best = normalGameMode ? bestScore : bestScore2;
  const int d = best - height;
  if (d >= 0) {
    SetText(scoreToBeatText, std::to_string(d));
  } else {
    SetText(scoreToBeatText, "");
    newRecord = true;
  }
}
