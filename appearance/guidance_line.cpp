// The guidance line above the balloon: bought for 50 revives, shown or hidden at once by
// its switch, and restored with its stored code ("hln": 9 shown, 8 hidden).
#include "appearance/panel_parts.h"

using namespace appearance;

namespace {

constexpr int kHelpLinePrice = 50;

}  // namespace

void GameManagerScr::LoadHelpLine() {
  if (!gotHelpLine) {
    Show(balloonLineTransform, false);
    return;
  }
  const bool on = helpLineEnabled;
  Show(balloonLineTransform, on);
  prefs().SetInt("hln", on ? 9 : 8);
  SetSwitch(helpLnSwitch, on);
}

void GameManagerScr::BuyHelpLine() {
  if (!TakePrice(*this, gotHelpLine, kHelpLinePrice)) return;
  gotHelpLine = true;
  helpLineEnabled = true;
  prefs().SetInt("hln", 9);
  prefs().SetInt("revv", revives);
  UpdateRevivesText();
  SaveData();
  Show(buyHelpLnPanel, false);
  // Switching on shows the line at once. A switch left on from an earlier ownership
  // does not change, so its handler would not run: show the line here then.
  if (helpLnSwitch && helpLnSwitch->isOn()) SwitchHelpLine();
  else SetSwitch(helpLnSwitch, true);
  PlayClickSound();
  SendEvent(*this, "buy_help_line");
}

void GameManagerScr::SwitchHelpLine() {
  helpLineEnabled = helpLnSwitch && helpLnSwitch->isOn();
  LoadHelpLine();
}

void GameManagerScr::CloseBuyHelpLine() {
  PlayClickSound();
  Show(buyHelpLnPanel, false);
}

void GameManagerScr::CloseHelpLineSettings() {
  PlayClickSound();
  Show(helpLnSettingsPanel, false);
  ShowRevivesLabel(*this, true);
}
