// The colour option: the balloon and its string tinted with red, green and blue
// sliders, the colour panel with its previews, and buying the option for 100 revives.
#include "appearance/panel_parts.h"

using namespace appearance;

namespace {

constexpr int kColourPrice = 100;

// The tint multiplies the sprite's own colour, so white leaves it unchanged.
eng::Color Tinted(eng::Color own, float r, float g, float b) { return {own.r * r, own.g * g, own.b * b, own.a}; }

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
  // The sprites' own colours, before any tint reaches them.
  if (playerSprite) playerSpriteColor = playerSprite->color;
  if (playerLnSprite) playerLnSpriteColor = playerLnSprite->color;
  LoadCustomBG();
}

// Each slider sets one component and shows its group's colour in the preview; nothing
// is stored or tinted before the panel closes.
void GameManagerScr::ChangeR() {
  rValue = Read(rSlider, rValue);
  SetColor(balloonPreview, Rgb(rValue, gValue, bValue));
  changedColor = true;
}

void GameManagerScr::ChangeG() {
  gValue = Read(gSlider, gValue);
  SetColor(balloonPreview, Rgb(rValue, gValue, bValue));
  changedColor = true;
}

void GameManagerScr::ChangeB() {
  bValue = Read(bSlider, bValue);
  SetColor(balloonPreview, Rgb(rValue, gValue, bValue));
  changedColor = true;
}

void GameManagerScr::ChangeR2() {
  rValue2 = Read(rSlider2, rValue2);
  SetColor(linePreview, Rgb(rValue2, gValue2, bValue2));
  changedColor = true;
}

void GameManagerScr::ChangeG2() {
  gValue2 = Read(gSlider2, gValue2);
  SetColor(linePreview, Rgb(rValue2, gValue2, bValue2));
  changedColor = true;
}

void GameManagerScr::ChangeB2() {
  bValue2 = Read(bSlider2, bValue2);
  SetColor(linePreview, Rgb(rValue2, gValue2, bValue2));
  changedColor = true;
}

void GameManagerScr::ChangeColor() {
  if (!gotColorChanger) return;
  eng::PreferenceStore& p = prefs();
  p.SetFloat("r1", rValue);
  p.SetFloat("g1", gValue);
  p.SetFloat("b1", bValue);
  p.SetFloat("r2", rValue2);
  p.SetFloat("g2", gValue2);
  p.SetFloat("b2", bValue2);
  ApplyColors();
}

void GameManagerScr::ApplyColors() {
  if (!gotColorChanger) return;
  if (playerSprite) playerSprite->color = Tinted(playerSpriteColor, rValue, gValue, bValue);
  if (playerLnSprite) playerLnSprite->color = Tinted(playerLnSpriteColor, rValue2, gValue2, bValue2);
}

void GameManagerScr::UpdateColors() {
  SetColor(balloonPreview, Rgb(rValue, gValue, bValue));
  SetSlider(rSlider, rValue);
  SetSlider(gSlider, gValue);
  SetSlider(bSlider, bValue);
  SetColor(linePreview, Rgb(rValue2, gValue2, bValue2));
  SetSlider(rSlider2, rValue2);
  SetSlider(gSlider2, gValue2);
  SetSlider(bSlider2, bValue2);
  ChangeColor();
}

void GameManagerScr::CloseCustomization() {
  Show(customizationCanvas, false);
  if (changedColor) ChangeColor();
}

void GameManagerScr::BuyCustomization() {
  if (!TakePrice(*this, gotColorChanger, kColourPrice)) return;
  gotColorChanger = true;
  prefs().SetBool("cancc", true);
  prefs().SetInt("revv", revives);
  UpdateRevivesText();
  // The colours the sliders hold (white unless stored before) become the balloon's.
  ChangeColor();
  SaveData();
  CloseBuyCustomization();
  PlayClickSound();
  SendEvent(*this, "buy_rgb");
}

void GameManagerScr::OpenBuyCustomization() { Show(buyCustomPanel, true); }

void GameManagerScr::CloseBuyCustomization() {
  PlayClickSound();
  Show(buyCustomPanel, false);
}
