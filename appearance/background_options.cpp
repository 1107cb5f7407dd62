// The two background options: the black background (20 revives) and the custom
// background colour (100 revives) with its sliders, switches and stored codes. The sky
// itself takes these colours where a run starts or a phase changes.
#include "appearance/panel_parts.h"

using namespace appearance;

namespace {

// Both options follow one path: a purchase takes revives through TakePrice, sets the ownership
// flag and writes a stored code, and later the switch handlers rewrite that code. The sliders only
// change values in memory and the preview. ChangeBgColor writes the three components and
// ApplyBgColors copies them into customColor, both only once the option is owned. LoadCustomBG has
// to bind the widgets first; helpers skip a widget that is null.
constexpr int kBlackPrice = 20;
constexpr int kCustomPrice = 100;

}  // namespace

// Widgets are found by child position, 2 to 6, so reordering the panel's children breaks the
// binding. A place without the right component keeps the earlier pointer.
void GameManagerScr::LoadCustomBG() {
  Take(bgPreview, PreviewAt(customBgSettingsPanel, 2));
  Take(bg_rSlider, At<eng::Slider>(customBgSettingsPanel, 3));
  Take(bg_gSlider, At<eng::Slider>(customBgSettingsPanel, 4));
  Take(bg_bSlider, At<eng::Slider>(customBgSettingsPanel, 5));
  Take(customBgSwitch, At<eng::Toggle>(customBgSettingsPanel, 6));
}

void GameManagerScr::BG_ChangeR() {
  // A missing slider returns the present value, so the component stays as it was.
  bg_rValue = Read(bg_rSlider, bg_rValue);
  SetColor(bgPreview, Rgb(bg_rValue, bg_gValue, bg_bValue));
}

void GameManagerScr::BG_ChangeG() {
  bg_gValue = Read(bg_gSlider, bg_gValue);
  SetColor(bgPreview, Rgb(bg_rValue, bg_gValue, bg_bValue));
}

void GameManagerScr::BG_ChangeB() {
  bg_bValue = Read(bg_bSlider, bg_bValue);
  SetColor(bgPreview, Rgb(bg_rValue, bg_gValue, bg_bValue));
}

void GameManagerScr::CloseCustomBG() {
  Show(customBgSettingsPanel, false);
  // Stored on every close, moved or not.
  ChangeBgColor();
}

void GameManagerScr::ChangeBgColor() {
  if (!gotCustomBG) return;
  eng::PreferenceStore& p = prefs();
  p.SetFloat("bg_r", bg_rValue);
  p.SetFloat("bg_g", bg_gValue);
  p.SetFloat("bg_b", bg_bValue);
  ApplyBgColors();
}

void GameManagerScr::ApplyBgColors() {
  if (!gotCustomBG) return;
  customColor = Rgb(bg_rValue, bg_gValue, bg_bValue);
}

void GameManagerScr::UpdateBgColors() {
  SetColor(bgPreview, Rgb(bg_rValue, bg_gValue, bg_bValue));
  SetSlider(bg_rSlider, bg_rValue);
  SetSlider(bg_gSlider, bg_gValue);
  SetSlider(bg_bSlider, bg_bValue);
  ChangeBgColor();
}

void GameManagerScr::LoadCustomBackgroundOptions() {
  if (!gotCustomBG) {
    isCustomBG = false;
    return;
  }
  SetSwitch(customBgSwitch, isCustomBG);
}

void GameManagerScr::LoadBlackBackgroundOptions() {
  if (!gotBlackBG) {
    isBlackBG = false;
    return;
  }
  const bool on = isBlackBG;
  // Code 9 means owned and on, 8 owned and off.
  prefs().SetInt("gbbg", on ? 9 : 8);
  SetSwitch(blackBgSwitch, on);
}

void GameManagerScr::BuyBlackBG() {
  if (!TakePrice(*this, gotBlackBG, kBlackPrice)) return;
  // Ownership must follow the payment at once, since TakePrice refuses only owned options. With 25
  // revives the purchase leaves 5.
  gotBlackBG = true;
  isBlackBG = true;
  prefs().SetInt("gbbg", 9);
  prefs().SetInt("revv", revives);
  UpdateRevivesText();
  SaveData();
  Show(buyBlackBgPanel, false);
  SetSwitch(blackBgSwitch, true);
  customColor = eng::Color{1, 1, 1, 1};
  PlayClickSound();
  SendEvent(*this, "buy_background_black");
}

void GameManagerScr::BuyCustomBG() {
  if (!TakePrice(*this, gotCustomBG, kCustomPrice)) return;
  gotCustomBG = true;
  isCustomBG = false;
  prefs().SetInt("gcbg", 5);
  prefs().SetInt("revv", revives);
  // The custom colour cannot show under a black background: black goes off.
  if (isBlackBG) {
    // The flag is cleared before the call because the loader derives both the code (8) and the
    // switch position from it.
    isBlackBG = false;
    LoadBlackBackgroundOptions();
  }
  UpdateRevivesText();
  SaveData();
  Show(buyCustomBgPanel, false);
  SetSwitch(customBgSwitch, false);
  PlayClickSound();
  SendEvent(*this, "buy_background_custom");
}

void GameManagerScr::SwitchBlackBG() {
  isBlackBG = blackBgSwitch && blackBgSwitch->isOn();
  prefs().SetInt("gbbg", isBlackBG ? 9 : 8);
}

void GameManagerScr::SwitchCustomBG() {
  // Without this check a toggle before the purchase would store 5, the code the purchase itself
  // writes.
  if (!gotCustomBG) return;
  isCustomBG = customBgSwitch && customBgSwitch->isOn();
  prefs().SetInt("gcbg", isCustomBG ? 7 : 5);
}

void GameManagerScr::CloseBuyBlackBG() {
  PlayClickSound();
  Show(buyBlackBgPanel, false);
}

void GameManagerScr::CloseBlackBGSettings() {
  PlayClickSound();
  Show(blackBgSettingsPanel, false);
  // Brings back the label that OpenBlackBGMenu hid.
  ShowRevivesLabel(*this, true);
}

void GameManagerScr::CloseBuyCustomBG() {
  PlayClickSound();
  Show(buyCustomBgPanel, false);
}
