// Operations not written yet. Whoever implements one deletes its line here and
// defines it in the subsystem's own file. This file should end up empty.
#include "core/game_manager.h"

void GameManagerScr::BuildPhaseDragStep() {}
void GameManagerScr::EndBuildPhase() {}
void GameManagerScr::LoadBlocks() {}
void GameManagerScr::EndTutorial() {}
void GameManagerScr::ResetTutorial() {}
void GameManagerScr::EnableTouch() {}
void GameManagerScr::Back() {}
eng::Routine GameManagerScr::OpenQuitGameCanvas() { co_return; }
eng::Routine GameManagerScr::EnableQuitGameCanvasButtons() { co_return; }
void GameManagerScr::CloseQuitGameCanvas() {}
void GameManagerScr::QuitGame() {}
void GameManagerScr::CancelQuitGame() {}
void GameManagerScr::LoadSettings() {}
void GameManagerScr::LoadLocal() {}
void GameManagerScr::LoadData() {}
void GameManagerScr::SaveData() {}
void GameManagerScr::DeleteData() {}
void GameManagerScr::EnableGPG() {}
eng::Routine GameManagerScr::ConnectTimer() { co_return; }
void GameManagerScr::OnConnectionResponse(bool) {}
void GameManagerScr::LoginToGPG() {}
void GameManagerScr::CloseWarningGPG() {}
void GameManagerScr::LoadLanguage() {}
void GameManagerScr::SelectLanguage(const std::string&) {}
void GameManagerScr::OpenLanguageSelection() {}
void GameManagerScr::CloseLanguageSelection() {}
void GameManagerScr::OpenSettings() {}
void GameManagerScr::CloseSettings() {}
void GameManagerScr::ChangeSoundVolume(eng::Slider&) {}
void GameManagerScr::ChangeMusicVolume(eng::Slider&) {}
void GameManagerScr::ChangeQuality(eng::Slider&) {}
void GameManagerScr::SwitchInvertedControls() {}
void GameManagerScr::SwitchTouchControls() {}
void GameManagerScr::ConfirmPolicy() {}
void GameManagerScr::OpenPrivacyPolicy() {}
void GameManagerScr::OpenTermsOfService() {}
void GameManagerScr::PlayClickSound() {}
void GameManagerScr::LoadCustomization() {}
void GameManagerScr::UpdateColors() {}
void GameManagerScr::UpdateBgColors() {}
void GameManagerScr::LoadCustomBackgroundOptions() {}
void GameManagerScr::LoadHelpLine() {}
void GameManagerScr::LoadBlackBackgroundOptions() {}
void GameManagerScr::OnAdFinished(const std::string&, Result) {}
