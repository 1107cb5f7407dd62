// Signing in to the game service: the sign-in request with its 2-second timer, the
// answer (which reads and merges the cloud, or wipes the device), the login button and
// its warning.
#include <memory>
#include <utility>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "ui/game_texts.h"

namespace {

// Waits for the service's answer and hands it on. The callback only resolves the shared
// result, so an answer arriving after the scene was rebuilt reaches no dead manager; and
// one arriving once this scene's ticket is gone (a log-out, a reload) signs out again,
// so the service never stays signed in behind a game that shows the player signed out.
eng::Routine AwaitSignIn(GameManagerScr* gm) {
  eng::Pending<bool> answer;
  eng::GameServices* services = gm->platform().services;
  std::weak_ptr<int> ticket = gm->signInTicket;
  services->SignIn([answer, ticket, services](bool ok) mutable {
    if (ticket.expired()) {
      if (services->signedIn()) services->SignOut();
      return;
    }
    answer.resolve(ok);
  });
  const bool authenticated = co_await answer;
  gm->OnConnectionResponse(authenticated);
}

}  // namespace

void GameManagerScr::EnableGPG() {
  // The warning goes; a sign-in from the settings panel closes it and blocks touches.
  if (Showing(warningGPGLogin)) CloseWarningGPG();
  if (Showing(settingsCanvas)) {
    Show(noTouchPanel, true);
    Show(settingsCanvas, false);
    loginFromBtn = true;
  }
  // Offline: the device's progress, and "gpg" stays as it was.
  if (!platform_.device || platform_.device->reachability() == eng::Reachability::None || !platform_.services) {
    if (std::exchange(signInFromMenu, false)) ShowNotice(GameTexts::Get("notice.signInFailed"));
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
  const bool fromMenu = std::exchange(signInFromMenu, false);
  // A sign-in the server refused because it signed this device out (from another
  // computer, while the game was closed) says so, as it does during a session.
  if (!authenticated && platform_.services && platform_.services->signedOutByService())
    ShowNotice(GameTexts::Get("accounts.signedOutNotice"));
  else if (fromMenu && !authenticated)
    ShowNotice(GameTexts::Get("notice.signInFailed"));
  // A sign-in from the settings panel replaces the device's progress, either way.
  if (loginFromBtn) {
    DeleteData();
    if (platform_.device) platform_.device->ReloadScene();
    return;
  }
  // Every sign-in reads the cloud and merges it before anything is written there: an
  // unread record would otherwise be overwritten by the device's at the next save.
  justAcceptedPolicy = false;
  if (authenticated) {
    LoadData();
    return;
  }
  LoadLocal();
}

void GameManagerScr::OnServiceSignedOut() {
  if (!logged) return;
  logged = false;
  // The next start does not sign in by itself (which would make a new, empty account).
  if (prefs().HasKey("gpg")) prefs().DeleteKey("gpg");
  if (Showing(gpgMenuPanel)) ShowGPGmenuButtons();
  ShowNotice(GameTexts::Get("accounts.signedOutNotice"));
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
  // From the settings panel the login replaces the device's progress: ask first when
  // there is any. Elsewhere (the game-services menu) it merges, and nothing is lost.
  if (Showing(settingsCanvas) && HasLocalProgress()) {
    Show(warningGPGLogin, true);
    return;
  }
  signInFromMenu = Showing(gpgMenuPanel);
  EnableGPG();
}

void GameManagerScr::CloseWarningGPG() {
  PlayClickSound();
  Show(warningGPGLogin, false);
}
