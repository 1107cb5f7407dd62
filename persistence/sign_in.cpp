// Signing in to the game service: the sign-in request with its 2-second timer, the
// answer (which loads, reads the cloud or wipes the device), the login button and its
// warning.
#include "core/game_manager.h"
#include "platform/engine/scene.h"

namespace {

// Waits for the service's answer and hands it on. The callback only resolves the shared
// result, so an answer arriving after the scene was rebuilt reaches no dead manager.
eng::Routine AwaitSignIn(GameManagerScr* gm) {
  eng::Pending<bool> answer;
  gm->platform().services->SignIn([answer](bool ok) mutable { answer.resolve(ok); });
  const bool authenticated = co_await answer;
  gm->OnConnectionResponse(authenticated);
}

}  // namespace

void GameManagerScr::EnableGPG() {
  // The warning goes; a sign-in from the settings panel closes it and blocks touches.
  if (Showing(warningGPGLogin)) {
    const bool fromMenu = loginFromMenu;  // confirming the warning keeps where it came from
    CloseWarningGPG();
    loginFromMenu = fromMenu;
  }
  if (Showing(settingsCanvas)) {
    Show(noTouchPanel, true);
    Show(settingsCanvas, false);
    loginFromBtn = true;
  }
  // Offline: the device's progress, and "gpg" stays as it was.
  if (!platform_.device || platform_.device->reachability() == eng::Reachability::None || !platform_.services) {
    loginFromMenu = false;
    LoadLocal();
    return;
  }
  // The timer does not cancel the request: a late answer is handled as usual.
  StartRoutine(ConnectTimer());
  StartRoutine(AwaitSignIn(this));
}

eng::Routine GameManagerScr::ConnectTimer() {
  co_await eng::WaitRealtime(2);
  if (!logged) LoadLocal();
}

void GameManagerScr::OnConnectionResponse(bool authenticated) {
  // The choice to sign in is kept for the next start only when it worked.
  if (authenticated) {
    logged = true;
    prefs().SetBool("gpg", true);
  } else if (prefs().HasKey("gpg")) {
    prefs().DeleteKey("gpg");
  }
  // A game-services menu left open offers what the answer allows.
  if (Showing(gpgMenuPanel)) ShowGPGmenuButtons();
  // A sign-in from the settings panel replaces the device's progress, either way.
  if (loginFromBtn) {
    DeleteData();
    if (platform_.device) platform_.device->ReloadScene();
    return;
  }
  // The first sign-in after consent reads the cloud, and so does one asked for with
  // a login button: the merge keeps whichever progress has seen more loads, where an
  // unread cloud record would be overwritten by the device's at the next save.
  const bool readCloud = justAcceptedPolicy || loginFromMenu;
  justAcceptedPolicy = false;
  loginFromMenu = false;
  if (readCloud && authenticated) {
    LoadData();
    return;
  }
  LoadLocal();
}

bool GameManagerScr::HasLocalProgress() {
  // The running figures of the selected mode, and everything the store keeps for every
  // mode: bests, revives, checkpoints, campaign levels and owned options.
  if (revives > 0 || bestScore > 0 || bestScore2 > 0) return true;
  eng::PreferenceStore& p = prefs();
  for (const char* key : {"revv", "bscore", "bscore2", "start", "start2"})
    if (p.GetInt(key) > 0) return true;
  if (p.GetInt("clvl") > 1) return true;
  if (p.GetBool("cancc")) return true;
  const int customBg = p.GetInt("gcbg");
  if (customBg == 7 || customBg == 5) return true;
  for (const char* key : {"hln", "gbbg"}) {
    const int code = p.GetInt(key);
    if (code == 9 || code == 8) return true;
  }
  return false;
}

void GameManagerScr::LoginToGPG() {
  if (platform_.services && platform_.services->signedIn()) return;
  PlayClickSound();
  loginFromMenu = !Showing(settingsCanvas);
  // Local progress would be lost: ask first.
  if (HasLocalProgress()) {
    Show(warningGPGLogin, true);
    return;
  }
  EnableGPG();
}

void GameManagerScr::CloseWarningGPG() {
  PlayClickSound();
  loginFromMenu = false;
  Show(warningGPGLogin, false);
}
