// The back key: closes the topmost open panel, or acts on the game (the quit dialog in
// the menu, back to the menu from the tutorial, pause, restart, and a fast second press
// that leaves the run or quits), and the animated quit dialog.
#include "core/game_manager.h"
#include "platform/engine/scene.h"

namespace {

// Two presses this close together (engine time) count as a double press.
constexpr float kDoublePress = 0.18f;

// Children of the quit dialog.
constexpr size_t kBackground = 1, kQuestion = 2, kYes = 3, kNo = 4;

eng::Image* ImageAt(eng::Node* panel, size_t index) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  return c ? c->getComponent<eng::Image>() : nullptr;
}

void SetFill(eng::Node* panel, size_t index, float fill) {
  if (eng::Image* img = ImageAt(panel, index)) img->fillAmount = fill;
}

// The label on child 0 of an answer control.
void ShowAnswerLabel(eng::Node* panel, size_t index, bool on) {
  eng::Node* c = panel ? panel->child(index) : nullptr;
  GameManagerScr::Show(c ? c->child(0) : nullptr, on);
}

}  // namespace

void GameManagerScr::Back() {
  const float now = static_cast<float>(scene().time().time);
  // The panels, topmost first. The full-screen video owns the screen until it ends: the
  // key must not reach the panels hidden behind it.
  if (Showing(afkCanvas)) return;
  if (Showing(scene().Find("AdVideoCanvas"))) return;
  if (Showing(quitGameCanvas)) {
    // A second back press within the window quits; the dialog's "No" never does.
    const bool secondPress = now < lastEsc + kDoublePress;
    CloseQuitGameCanvas();
    if (secondPress) QuitGame();
    return;
  }
  if (Showing(confirmPolicyCanvas)) return QuitGame();
  if (Showing(leaderboardCanvas)) return Show(leaderboardCanvas, false);
  if (Showing(warningGPGLogin)) return CloseWarningGPG();
  if (Showing(gpgWarningPanel2)) return Show(gpgWarningPanel2, false);
  if (Showing(gpgMenuPanel)) return Show(gpgMenuPanel, false);
  // The shop's panels.
  if (Showing(customizationCanvas)) return CloseCustomization();
  if (Showing(buyCustomPanel)) return CloseBuyCustomization();
  if (Showing(buyCustomBgPanel)) return Show(buyCustomBgPanel, false);
  if (Showing(customBgSettingsPanel)) return CloseCustomBG();
  if (Showing(buyBlackBgPanel)) return Show(buyBlackBgPanel, false);
  if (Showing(blackBgSettingsPanel)) {
    Show(blackBgSettingsPanel, false);
    return Show(revivesText ? &revivesText->node() : nullptr, true);
  }
  if (Showing(buyHelpLnPanel)) return Show(buyHelpLnPanel, false);
  if (Showing(helpLnSettingsPanel)) {
    Show(helpLnSettingsPanel, false);
    return Show(revivesText ? &revivesText->node() : nullptr, true);
  }
  if (Showing(shopCanvas)) return CloseShop();
  if (Showing(enterNickPanel)) {
    Show(enterNickPanel, false);
    return OpenRevivesText();
  }
  if (Showing(getRevivesCanvas)) return CloseGetRevivesCanvas();
  if (Showing(checkpointPanel)) return CloseCheckpointInfo();
  if (Showing(secCanvas)) return Show(secCanvas, false);
  if (Showing(selectLanguageCanvas)) return CloseLanguageSelection();
  if (Showing(settingsCanvas)) return CloseSettings();
  if (Showing(menuCanvas)) {
    lastEsc = now;
    StartRoutine(OpenQuitGameCanvas());
    return;
  }
  // No panel: the game itself. The tutorial (build phase or run) goes back to the menu,
  // still pending; the arrangement is not stored.
  if (isTutorial) {
    GameOver(false);
    RestartLevel(false, true);
    started = false;
    Show(menuCanvas, true);
    Show(tutorialUI, false);
    Show(buildPhaseCanvas, false);
    OpenRevivesText();
    return;
  }
  if (now < lastEsc + kDoublePress) return LeaveLevel();
  lastEsc = now;
  if (!lost) return PauseLevel();
  RestartLevel(true, true);
}

eng::Routine GameManagerScr::OpenQuitGameCanvas() {
  // A press during the opening neither closes nor restarts it.
  if (openingQuitGameCanvas) co_return;
  openingQuitGameCanvas = true;
  Show(quitGameCanvas, true);
  const int divs = 20;
  for (int i = 0; i <= divs; ++i) {
    SetFill(quitGameCanvas, kBackground, static_cast<float>(i) / divs);
    co_await eng::WaitRealtime(0.01f);
    if (i == 12) Show(quitGameCanvas ? quitGameCanvas->child(kQuestion) : nullptr, true);
    if (i == 18) StartRoutine(EnableQuitGameCanvasButtons());
  }
}

eng::Routine GameManagerScr::EnableQuitGameCanvasButtons() {
  for (int i = 0; i <= 10; ++i) {
    SetFill(quitGameCanvas, kYes, static_cast<float>(i) / 10);
    SetFill(quitGameCanvas, kNo, static_cast<float>(i) / 10);
    co_await eng::WaitRealtime(0.01f);
  }
  ShowAnswerLabel(quitGameCanvas, kYes, true);
  ShowAnswerLabel(quitGameCanvas, kNo, true);
  openingQuitGameCanvas = false;
}

void GameManagerScr::CloseQuitGameCanvas() {
  const float now = static_cast<float>(scene().time().time);
  // While the dialog is still opening it stays; otherwise it is reset for next time.
  if (!openingQuitGameCanvas) {
    Show(quitGameCanvas, false);
    SetFill(quitGameCanvas, kBackground, 0);
    Show(quitGameCanvas ? quitGameCanvas->child(kQuestion) : nullptr, false);
    SetFill(quitGameCanvas, kYes, 0);
    SetFill(quitGameCanvas, kNo, 0);
    ShowAnswerLabel(quitGameCanvas, kYes, false);
    ShowAnswerLabel(quitGameCanvas, kNo, false);
  }
  // The double press that quits belongs to the back key (see Back); a press on "No"
  // only closes, however soon after the press that opened the dialog.
  lastEsc = now;
}

void GameManagerScr::QuitGame() {
  // A cloud save on its way gets a moment to arrive (see QuitAfterCloudSave).
  if (CloudSaveInFlight()) {
    StartRoutine(QuitAfterCloudSave());
    return;
  }
  if (platform_.device) platform_.device->Quit();
}

void GameManagerScr::CancelQuitGame() {
  PlayClickSound();
  CloseQuitGameCanvas();
}
