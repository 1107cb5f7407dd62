// Signing in to the game service: the sign-in request with its 2-second timer, the
// answer (which loads, reads the cloud or wipes the device), and the login button.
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
  // 1, 2.
  if (Showing(warningGPGLogin)) CloseWarningGPG();
  if (Showing(settingsCanvas)) {
    Show(noTouchPanel, true);
    Show(settingsCanvas, false);
    loginFromBtn = true;
  }
  // 3. Offline: the device's progress, and "gpg" stays as it was.
  if (!platform_.device || platform_.device->reachability() == eng::Reachability::None || !platform_.services) {
    LoadLocal();
    return;
  }
  // 4, 5. The timer does not cancel the request: a late answer is handled as usual.
  StartRoutine(ConnectTimer());
  StartRoutine(AwaitSignIn(this));
}

eng::Routine GameManagerScr::ConnectTimer() {
  co_await eng::WaitRealtime(2);
  if (!logged) LoadLocal();
}

void GameManagerScr::OnConnectionResponse(bool authenticated) {
  // 1.
  if (authenticated) {
    logged = true;
    prefs().SetBool("gpg", true);
  } else if (prefs().HasKey("gpg")) {
    prefs().DeleteKey("gpg");
  }
  // 2. A sign-in from the settings panel replaces the device's progress, either way.
  if (loginFromBtn) {
    DeleteData();
    if (platform_.device) platform_.device->ReloadScene();
    return;
  }
  // 3. The first sign-in after consent reads the cloud.
  if (justAcceptedPolicy) {
    justAcceptedPolicy = false;
    if (authenticated) {
      LoadData();
      return;
    }
  }
  // 4.
  LoadLocal();
}

void GameManagerScr::LoginToGPG() {
  if (platform_.services && platform_.services->signedIn()) return;
  PlayClickSound();
  // Local progress would be lost: ask first.
  if (revives > 0 || bestScore > 0 || bestScore2 > 0) {
    Show(warningGPGLogin, true);
    return;
  }
  EnableGPG();
}

void GameManagerScr::CloseWarningGPG() {
  PlayClickSound();
  Show(warningGPGLogin, false);
}
