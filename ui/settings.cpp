// The settings panel (volumes, resolution quality, steering options), the consent
// panel with its two document links, and the shared click sound.
#include <cmath>

#include "core/game_manager.h"

namespace {

// Children of the settings panel the handlers read.
constexpr size_t kInvertToggle = 9;
constexpr size_t kTouchToggle = 10;
constexpr size_t kReduceMotionToggle = 17;

bool ToggleState(eng::Node* panel, size_t index, bool fallback) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  const eng::Toggle* t = c ? c->getComponent<eng::Toggle>() : nullptr;
  return t ? t->isOn() : fallback;
}

}  // namespace

void GameManagerScr::OpenSettings() {
  PlayClickSound();
  Show(settingsCanvas, true);
  CloseRevivesText();
}

void GameManagerScr::CloseSettings() {
  PlayClickSound();
  Show(settingsCanvas, false);
  OpenRevivesText();
}

void GameManagerScr::ChangeSoundVolume(eng::Slider& slider) {
  soundVolume = slider.value();
  if (!audioSource) return;
  audioSource->SetVolume(slider.value() / 100);
  prefs().SetFloat("sounds", audioSource->volume());
}

void GameManagerScr::ChangeMusicVolume(eng::Slider& slider) {
  musicVolume = slider.value();
  if (!audioSource2) return;
  audioSource2->SetVolume(slider.value() / 100);
  prefs().SetFloat("music", audioSource2->volume());
}

void GameManagerScr::ChangeQuality(eng::Slider& slider) {
  // Slider position 1 is the lowest resolution (a third), 3 the full size.
  int v = static_cast<int>(std::trunc(slider.value()));
  if (v >= 1 && v <= 3) v = 4 - v;
  resQuality = v;
  prefs().SetInt("quality", resQuality);
  LoadRes();
}

void GameManagerScr::SwitchInvertedControls() {
  isControlsInverted = ToggleState(settingsCanvas, kInvertToggle, isControlsInverted);
  prefs().SetBool("invert", isControlsInverted);
  // Silent when the start-up sets the toggle behind the hidden panel.
  if (Showing(settingsCanvas)) PlayClickSound();
}

void GameManagerScr::SwitchTouchControls() {
  isTouchControls = ToggleState(settingsCanvas, kTouchToggle, isTouchControls);
  prefs().SetBool("touch", isTouchControls);
  if (Showing(settingsCanvas)) PlayClickSound();
}

void GameManagerScr::SwitchReduceMotion() {
  reduceMotion = ToggleState(settingsCanvas, kReduceMotionToggle, reduceMotion);
  prefs().SetBool("reduceMotion", reduceMotion);
  if (Showing(settingsCanvas)) PlayClickSound();
}

void GameManagerScr::ConfirmPolicy() {
  justAcceptedPolicy = true;
  HoldWaitingOverlay(WaitFor::Consent);
  Show(confirmPolicyCanvas, false);
  prefs().SetBool("policy", true);
  PlayClickSound();
  // Every path of the sign-in ends in LoadLocal, which takes the overlay away.
  EnableGPG();
}

void GameManagerScr::OpenPrivacyPolicy() {
  PlayClickSound();
  if (platform_.device) platform_.device->OpenUrl(privacyPolicyUrl);
}

void GameManagerScr::OpenTermsOfService() {
  PlayClickSound();
  if (platform_.device) platform_.device->OpenUrl(termsOfServiceUrl);
}

void GameManagerScr::PlayClickSound() {
  if (audioSource && clickSound) audioSource->PlayOneShot(*clickSound);
}
