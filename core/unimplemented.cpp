// Operations not written yet. Whoever implements one deletes its line here and
// defines it in the subsystem's own file. This file should end up empty.
#include "core/game_manager.h"

void GameManagerScr::EnterStorm() {}
eng::Routine GameManagerScr::StartStorm() { co_return; }
void GameManagerScr::AddStormBlock() {}
void GameManagerScr::StartEndStorm() {}
void GameManagerScr::EndStorm() {}
eng::Routine GameManagerScr::ChangeBackgroundColorStorm1() { co_return; }
eng::Routine GameManagerScr::ChangeBackgroundColorStorm2() { co_return; }
void GameManagerScr::GameOver(bool) {}
void GameManagerScr::PlayDeathSound() {}
eng::Routine GameManagerScr::PlayDieAnimation() { co_return; }
void GameManagerScr::Revive() {}
void GameManagerScr::EnableBalloonCollider() {}
void GameManagerScr::RestartLevel(bool, bool) {}
void GameManagerScr::ClickRestartLevel() {}
void GameManagerScr::LeaveLevel() {}
void GameManagerScr::PauseLevel() {}
void GameManagerScr::ContinueLevel() {}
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
void GameManagerScr::TakeRevive() {}
void GameManagerScr::UpdateRevivesText() {}
void GameManagerScr::OpenRevivesText() {}
void GameManagerScr::CloseRevivesText() {}
int GameManagerScr::CheckpointCost() const { return 0; }
void GameManagerScr::OpenCheckpointInfo() {}
void GameManagerScr::BuyCheckpoint() {}
void GameManagerScr::CloseCheckpointInfo() {}
void GameManagerScr::CloseGetRevivesCanvas() {}
void GameManagerScr::ShowRewardNotice(int) {}
void GameManagerScr::SaveNewHighscore(int, bool) {}
void GameManagerScr::SendHighscoreToLeaderboard() {}
void GameManagerScr::LoadBestScore() {}
void GameManagerScr::ShowLeaderboard() {}
void GameManagerScr::OpenAchievements() {}
void GameManagerScr::CloseAchievements() {}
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
