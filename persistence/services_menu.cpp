// The game-services menu of the main menu: login, logout and a cloud save on request,
// and the log-out confirmation that signs out and erases the device's progress.
#include "core/game_manager.h"

void GameManagerScr::ShowGPGmenuButtons() {
  if (!gpgMenuPanel) return;
  const bool signedIn = platform_.services && platform_.services->signedIn();
  Show(gpgMenuPanel->child(0), signedIn);   // logout
  Show(gpgMenuPanel->child(1), !signedIn);  // login
  Show(gpgMenuPanel->child(2), signedIn);   // save
}

void GameManagerScr::OpenGPGmenu() {
  PlayClickSound();
  ShowGPGmenuButtons();
  Show(gpgMenuPanel, true);
}

void GameManagerScr::CloseGPGmenu() {
  PlayClickSound();
  Show(gpgMenuPanel, false);
}

void GameManagerScr::SaveGPGdata() {
  PlayClickSound();
  cloudSaveFromButton = true;
  SaveData();
  if (platform_.analytics) platform_.analytics->Event("save_data");
}

void GameManagerScr::OpenDisableGPGmenu() {
  PlayClickSound();
  Show(gpgWarningPanel2, true);
}

void GameManagerScr::CloseDisableGPGmenu() {
  PlayClickSound();
  Show(gpgWarningPanel2, false);
}

void GameManagerScr::DisableGPG() {
  PlayClickSound();
  if (platform_.services) platform_.services->SignOut();
  // A sign-in still on its way must not sign the account in again.
  signInTicket = std::make_shared<int>(0);
  logged = false;
  DeleteData();
  if (platform_.device) platform_.device->ReloadScene();
}
