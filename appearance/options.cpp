// The cosmetic options as the loaders restore them: the colour widgets found in their
// panels, balloon and line colours on the sprites, the custom sky colour, and the
// guidance line and black background with their switches and stored codes.
#include "core/game_manager.h"

namespace {

template <class T>
T* At(eng::Node* panel, size_t index) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  return c ? c->getComponent<T>() : nullptr;
}

// The image on child 0 of a panel's child.
eng::Image* PreviewAt(eng::Node* panel, size_t index) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  return At<eng::Image>(c, 0);
}

// Takes what the panel holds at that place; keeps the content's binding otherwise.
template <class T>
void Take(T*& field, T* found) {
  if (found) field = found;
}

void SetSlider(eng::Slider* s, float v) {
  if (s) s->setValue(v);
}

eng::Color Rgb(float r, float g, float b) { return {r, g, b, 1}; }

// Stores the six colour components and tints the balloon and its string with them.
void StoreAndApplyColors(GameManagerScr& gm) {
  if (!gm.gotColorChanger) return;
  eng::PreferenceStore& p = gm.prefs();
  p.SetFloat("r1", gm.rValue);
  p.SetFloat("g1", gm.gValue);
  p.SetFloat("b1", gm.bValue);
  p.SetFloat("r2", gm.rValue2);
  p.SetFloat("g2", gm.gValue2);
  p.SetFloat("b2", gm.bValue2);
  if (gm.playerSprite) gm.playerSprite->color = Rgb(gm.rValue, gm.gValue, gm.bValue);
  if (gm.playerLnSprite) gm.playerLnSprite->color = Rgb(gm.rValue2, gm.gValue2, gm.bValue2);
}

// Stores the custom sky colour and makes it the colour the sky takes when chosen.
void StoreAndApplyBgColor(GameManagerScr& gm) {
  if (!gm.gotCustomBG) return;
  eng::PreferenceStore& p = gm.prefs();
  p.SetFloat("bg_r", gm.bg_rValue);
  p.SetFloat("bg_g", gm.bg_gValue);
  p.SetFloat("bg_b", gm.bg_bValue);
  gm.customColor = Rgb(gm.bg_rValue, gm.bg_gValue, gm.bg_bValue);
}

}  // namespace

void GameManagerScr::LoadCustomization() {
  Take(balloonPreview, PreviewAt(customizationCanvas, 2));
  Take(rSlider, At<eng::Slider>(customizationCanvas, 3));
  Take(gSlider, At<eng::Slider>(customizationCanvas, 4));
  Take(bSlider, At<eng::Slider>(customizationCanvas, 5));
  Take(linePreview, PreviewAt(customizationCanvas, 6));
  Take(rSlider2, At<eng::Slider>(customizationCanvas, 7));
  Take(gSlider2, At<eng::Slider>(customizationCanvas, 8));
  Take(bSlider2, At<eng::Slider>(customizationCanvas, 9));
  Take(helpLnSwitch, At<eng::Toggle>(helpLnSettingsPanel, 1));
  Take(blackBgSwitch, At<eng::Toggle>(blackBgSettingsPanel, 1));
  // The custom background panel's widgets.
  Take(bgPreview, PreviewAt(customBgSettingsPanel, 2));
  Take(bg_rSlider, At<eng::Slider>(customBgSettingsPanel, 3));
  Take(bg_gSlider, At<eng::Slider>(customBgSettingsPanel, 4));
  Take(bg_bSlider, At<eng::Slider>(customBgSettingsPanel, 5));
  Take(customBgSwitch, At<eng::Toggle>(customBgSettingsPanel, 6));
}

void GameManagerScr::UpdateColors() {
  if (balloonPreview) balloonPreview->color = Rgb(rValue, gValue, bValue);
  SetSlider(rSlider, rValue);
  SetSlider(gSlider, gValue);
  SetSlider(bSlider, bValue);
  if (linePreview) linePreview->color = Rgb(rValue2, gValue2, bValue2);
  SetSlider(rSlider2, rValue2);
  SetSlider(gSlider2, gValue2);
  SetSlider(bSlider2, bValue2);
  StoreAndApplyColors(*this);
}

void GameManagerScr::UpdateBgColors() {
  if (bgPreview) bgPreview->color = Rgb(bg_rValue, bg_gValue, bg_bValue);
  SetSlider(bg_rSlider, bg_rValue);
  SetSlider(bg_gSlider, bg_gValue);
  SetSlider(bg_bSlider, bg_bValue);
  StoreAndApplyBgColor(*this);
}

void GameManagerScr::LoadCustomBackgroundOptions() {
  if (!gotCustomBG) {
    isCustomBG = false;
    return;
  }
  if (customBgSwitch) customBgSwitch->setIsOn(isCustomBG);
}

void GameManagerScr::LoadHelpLine() {
  if (!gotHelpLine) {
    Show(balloonLineTransform, false);
    return;
  }
  const bool on = helpLineEnabled;
  Show(balloonLineTransform, on);
  prefs().SetInt("hln", on ? 9 : 8);
  if (helpLnSwitch) helpLnSwitch->setIsOn(on);
}

void GameManagerScr::LoadBlackBackgroundOptions() {
  if (!gotBlackBG) {
    isBlackBG = false;
    return;
  }
  const bool on = isBlackBG;
  prefs().SetInt("gbbg", on ? 9 : 8);
  if (blackBgSwitch) blackBgSwitch->setIsOn(on);
}
