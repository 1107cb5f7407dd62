// The handler table: every public operation of the manager by its own name, for the
// buttons, sliders and toggles of the content, the automation script and the tests.
#include <string>

#include "core/game_manager.h"
#include "platform/engine/node.h"

namespace {

// Handler arguments as the operations take them. Buttons pass strings, numbers or
// booleans; sliders and toggles pass their own node.
bool ArgBool(const eng::HandlerArg& a, bool def) {
  // The argument is a variant, so at most one of these get_if calls finds a value and their order
  // does not change the result.
  if (auto* b = std::get_if<bool>(&a)) return *b;
  // Any number but zero is true, so 0.5 and -1 both count as true.
  if (auto* d = std::get_if<double>(&a)) return *d != 0;
  if (auto* s = std::get_if<std::string>(&a)) {
    // The match is exact: "True", "yes" or " 1" is neither true nor false here and ends in the
    // caller's default.
    if (*s == "true" || *s == "1") return true;
    if (*s == "false" || *s == "0") return false;
  }
  // Reached for a node, for empty text and for text that is no known spelling. The caller's
  // default therefore decides what a button without a usable argument does.
  return def;
}

// A number loses its fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Text must be an
// integer to its last character; a boolean, a node or other text gives the default.
int ArgInt(const eng::HandlerArg& a, int def) {
  if (auto* d = std::get_if<double>(&a)) return static_cast<int>(*d);
  if (auto* s = std::get_if<std::string>(&a)) {
    try {
      size_t used = 0;
      // stoi throws when the text has no leading number or the value does not fit an int. Both
      // exceptions derive from std::exception, so the empty catch below lets them fall through to
      // the default.
      const int v = std::stoi(*s, &used);
      // stoi stops quietly at the first character it cannot use, so the count it reports is
      // compared with the length: "12px" uses 2 of 4 characters and is rejected. Leading white
      // space is skipped and counted, so " 7" passes, but "7 " does not.
      if (used == s->size()) return v;
    } catch (const std::exception&) {
    }
  }
  return def;
}

// Numbers and booleans are not turned into text; they give an empty string, the same as no text at
// all. Callers that treat empty as "nothing given" rely on this.
std::string ArgString(const eng::HandlerArg& a) {
  if (auto* s = std::get_if<std::string>(&a)) return *s;
  return {};
}

// The slider that called, or null when the argument is not a slider's node.
eng::Slider* ArgSlider(const eng::HandlerArg& a) {
  // Two separate conditions: the argument must hold a node pointer, and that pointer must not be
  // null before the component is looked up. Callers still have to test the result.
  if (auto* n = std::get_if<eng::Node*>(&a))
    if (*n) return (*n)->getComponent<eng::Slider>();
  return nullptr;
}

// "a,b" as two booleans; each missing or unreadable part is true.
std::pair<bool, bool> ArgTwoBools(const eng::HandlerArg& a) {
  // Empty also when the argument is a number, a boolean or a node, which the next line sorts out.
  const std::string s = ArgString(a);
  // A bare boolean or number sets the first flag and leaves the second true, so a plain false
  // gives {false, true}. An empty text gives {true, true}.
  if (s.empty()) return {ArgBool(a, true), true};
  const size_t comma = s.find(',');
  // Without a comma the position is npos, and substr then takes the whole text as the first part.
  const std::string first = s.substr(0, comma);
  // Everything after the first comma belongs to the second part, so "true,false,x" leaves
  // "false,x", which is unreadable and counts as true.
  const std::string second = comma == std::string::npos ? "" : s.substr(comma + 1);
  // Each part becomes a text argument again, so it follows the same spellings as a single boolean:
  // "false,0" gives {false, false}. Spaces are not trimmed, so in "true, false" the second part is
  // " false" and reads as true.
  return {ArgBool(first, true), ArgBool(second, true)};
}

}  // namespace

// Binds each name to a lambda on this manager: Add0 for operations that ignore the argument, Add
// for those that receive it. The lambdas hold a bare this pointer, so the manager must outlive any
// use of the table. Callers find a handler by its text, so a renamed method needs its string kept,
// or the content and scripts changed with it; the compiler does not notice a mismatch. Fields are
// read when a handler runs, not at registration.
void GameManagerScr::RegisterHandlers(eng::HandlerTable& t) {
  t.Add0("PreLoad", [this] { PreLoad(); });
  t.Add0("UpdateScreenRatio", [this] { UpdateScreenRatio(); });
  t.Add0("LoadRes", [this] { LoadRes(); });
  t.Add0("OnCheatingDetected", [this] { OnCheatingDetected(); });
  // FixedUpdate already calls this while tilt steering is on. It computes acceleration afresh from
  // the input each time, so an extra call does not add up. Under touch controls the value lasts
  // only until Update's own GetAcceleration replaces it.
  t.Add0("GetAcceleration2", [this] { GetAcceleration2(); });
  // Each call moves touchAccel by a frame's worth: 5 * dt back towards zero, and 12 * dt towards
  // the held side. Update already calls it every frame under touch controls, so a call through the
  // table in the same frame applies that step a second time.
  t.Add0("GetAcceleration", [this] { GetAcceleration(); });
  t.Add0("PhaseCheck", [this] { PhaseCheck(); });
  t.Add0("UpdateScoreText", [this] { UpdateScoreText(); });
  // Update calls AddBlock, AddRain or AddBlockCampaign only in a running game, for the matching
  // mode, and once the camera has come near enough to the manager's node. The entries for these
  // three call straight through, without those tests.
  t.Add0("AddBlock", [this] { AddBlock(); });
  t.Add0("AddRain", [this] { AddRain(); });
  t.Add0("AddBlockCampaign", [this] { AddBlockCampaign(); });
  // In flight Update calls this when the balloon reaches a local height of 300 and finished is not
  // yet set. This entry goes ahead without either condition.
  t.Add0("FinishCampaignLevel", [this] { FinishCampaignLevel(); });
  t.Add0("EnterStorm", [this] { EnterStorm(); });
  t.Add0("AddStormBlock", [this] { AddStormBlock(); });
  t.Add0("StartEndStorm", [this] { StartEndStorm(); });
  t.Add0("EndStorm", [this] { EndStorm(); });
  t.Add0("DisableMovingObstacles", [this] { DisableMovingObstacles(); });
  t.Add0("EnableMovingObstacles", [this] { EnableMovingObstacles(); });
  t.Add0("PlayNormalGame", [this] { PlayNormalGame(); });
  t.Add0("PlayDailyGame", [this] { PlayDailyGame(); });
  t.Add0("ShowDailyBoard", [this] { ShowDailyBoard(); });
  t.Add0("PlayNotNormalGame", [this] { PlayNotNormalGame(); });
  t.Add0("PlayCampaignMode", [this] { PlayCampaignMode(); });
  t.Add0("StartGame", [this] { StartGame(); });
  t.Add0("ResetPositions", [this] { ResetPositions(); });
  t.Add0("OpenMenuCanvas", [this] { OpenMenuCanvas(); });
  t.Add0("CloseGameUICanvas", [this] { CloseGameUICanvas(); });
  t.Add0("PlayDeathSound", [this] { PlayDeathSound(); });
  t.Add0("Revive", [this] { Revive(); });
  // The constructor also registers this name through RegisterMethod for delayed calls. The two
  // registrations are separate, so a rename has to be made in both.
  t.Add0("EnableBalloonCollider", [this] { EnableBalloonCollider(); });
  t.Add0("ClickRestartLevel", [this] { ClickRestartLevel(); });
  t.Add0("LeaveLevel", [this] { LeaveLevel(); });
  t.Add0("PauseLevel", [this] { PauseLevel(); });
  t.Add0("ContinueLevel", [this] { ContinueLevel(); });
  // Update runs this step each frame while buildPhase is set; here it runs once per call, whatever
  // that flag says.
  t.Add0("BuildPhaseDragStep", [this] { BuildPhaseDragStep(); });
  t.Add0("EndBuildPhase", [this] { EndBuildPhase(); });
  t.Add0("LoadBlocks", [this] { LoadBlocks(); });
  // FixedUpdate calls this too, when a balloon steered more than one unit off the middle hides the
  // hint during the tutorial.
  t.Add0("EndTutorial", [this] { EndTutorial(); });
  t.Add0("ResetTutorial", [this] { ResetTutorial(); });
  t.Add0("EnableTouch", [this] { EnableTouch(); });
  // The same operation as the back key, which Update handles before anything else in the frame.
  t.Add0("Back", [this] { Back(); });
  t.Add0("CloseQuitGameCanvas", [this] { CloseQuitGameCanvas(); });
  t.Add0("QuitGame", [this] { QuitGame(); });
  t.Add0("CancelQuitGame", [this] { CancelQuitGame(); });
  t.Add0("TakeRevive", [this] { TakeRevive(); });
  t.Add0("UpdateRevivesText", [this] { UpdateRevivesText(); });
  t.Add0("OpenRevivesText", [this] { OpenRevivesText(); });
  t.Add0("CloseRevivesText", [this] { CloseRevivesText(); });
  t.Add0("OpenCheckpointInfo", [this] { OpenCheckpointInfo(); });
  t.Add0("BuyCheckpoint", [this] { BuyCheckpoint(); });
  t.Add0("CloseCheckpointInfo", [this] { CloseCheckpointInfo(); });
  t.Add0("CloseGetRevivesCanvas", [this] { CloseGetRevivesCanvas(); });
  t.Add0("SendHighscoreToLeaderboard", [this] { SendHighscoreToLeaderboard(); });
  t.Add0("LoadBestScore", [this] { LoadBestScore(); });
  t.Add0("ShowLeaderboard", [this] { ShowLeaderboard(); });
  t.Add0("OpenAchievements", [this] { OpenAchievements(); });
  t.Add0("CloseAchievements", [this] { CloseAchievements(); });
  t.Add0("LoadSettings", [this] { LoadSettings(); });
  t.Add0("LoadLocal", [this] { LoadLocal(); });
  t.Add0("LoadData", [this] { LoadData(); });
  t.Add0("SaveData", [this] { SaveData(); });
  t.Add0("DeleteData", [this] { DeleteData(); });
  t.Add0("EnableGPG", [this] { EnableGPG(); });
  t.Add0("LoginToGPG", [this] { LoginToGPG(); });
  t.Add0("CloseWarningGPG", [this] { CloseWarningGPG(); });
  // Cloud save and the game-services menu.
  t.Add0("OpenGPGmenu", [this] { OpenGPGmenu(); });
  t.Add0("CloseGPGmenu", [this] { CloseGPGmenu(); });
  t.Add0("SaveGPGdata", [this] { SaveGPGdata(); });
  t.Add0("OpenDisableGPGmenu", [this] { OpenDisableGPGmenu(); });
  t.Add0("CloseDisableGPGmenu", [this] { CloseDisableGPGmenu(); });
  t.Add0("DisableGPG", [this] { DisableGPG(); });
  t.Add0("OpenLinkPanel", [this] { OpenLinkPanel(); });
  t.Add0("CloseLinkPanel", [this] { CloseLinkPanel(); });
  t.Add0("ShowLinkCode", [this] { ShowLinkCode(); });
  t.Add0("LinkWithEnteredCode", [this] { LinkWithEnteredCode(); });
  t.Add0("DeleteServerAccount", [this] { DeleteServerAccount(); });
  t.Add0("ListServerDevices", [this] { ListServerDevices(); });
  t.Add0("SignOutOtherDevices", [this] { SignOutOtherDevices(); });
  // The argument goes on unconverted, so RevokeListedDevice itself has to work out which entry was
  // meant.
  t.Add("RevokeListedDevice", [this](const eng::HandlerArg& a) { RevokeListedDevice(a); });
  t.Add0("LoadLanguage", [this] { LoadLanguage(); });
  t.Add0("OpenLanguageSelection", [this] { OpenLanguageSelection(); });
  t.Add0("CloseLanguageSelection", [this] { CloseLanguageSelection(); });
  t.Add0("OpenSettings", [this] { OpenSettings(); });
  t.Add0("CloseSettings", [this] { CloseSettings(); });
  t.Add0("SwitchInvertedControls", [this] { SwitchInvertedControls(); });
  t.Add0("SwitchTouchControls", [this] { SwitchTouchControls(); });
  // Comfort settings of the look.
  t.Add0("SwitchReduceMotion", [this] { SwitchReduceMotion(); });
  // The hook may be unset, in which case the button still clicks and nothing else happens.
  t.Add0("WatchBest", [this] {
    PlayClickSound();
    if (onWatchBest) onWatchBest();
  });
  // One handler serves several controls: the hook gets the raw argument and tells them apart
  // itself. As with WatchBest, an unset hook leaves only the click.
  t.Add("WatchControl", [this](const eng::HandlerArg& a) {
    PlayClickSound();
    if (onWatchControl) onWatchControl(a);
  });
  t.Add("SwitchGhost", [this](const eng::HandlerArg& a) { SwitchGhost(a); });
  t.Add0("ConfirmPolicy", [this] { ConfirmPolicy(); });
  t.Add0("OpenPrivacyPolicy", [this] { OpenPrivacyPolicy(); });
  t.Add0("OpenTermsOfService", [this] { OpenTermsOfService(); });
  t.Add0("PlayClickSound", [this] { PlayClickSound(); });
  // Shop and appearance options, rewarded video and hidden panel.
  t.Add0("OpenShop", [this] { OpenShop(); });
  t.Add0("CloseShop", [this] { CloseShop(); });
  t.Add0("OpenCustomization", [this] { OpenCustomization(); });
  t.Add0("OpenHelpLineMenu", [this] { OpenHelpLineMenu(); });
  t.Add0("OpenBlackBGMenu", [this] { OpenBlackBGMenu(); });
  t.Add0("OpenCustomBGMenu", [this] { OpenCustomBGMenu(); });
  t.Add0("LoadShopTitles", [this] { LoadShopTitles(); });
  t.Add0("LoadCustomization", [this] { LoadCustomization(); });
  t.Add0("ChangeR", [this] { ChangeR(); });
  t.Add0("ChangeG", [this] { ChangeG(); });
  t.Add0("ChangeB", [this] { ChangeB(); });
  t.Add0("ChangeR2", [this] { ChangeR2(); });
  t.Add0("ChangeG2", [this] { ChangeG2(); });
  t.Add0("ChangeB2", [this] { ChangeB2(); });
  t.Add0("ChangeColor", [this] { ChangeColor(); });
  t.Add0("ApplyColors", [this] { ApplyColors(); });
  t.Add0("UpdateColors", [this] { UpdateColors(); });
  t.Add0("CloseCustomization", [this] { CloseCustomization(); });
  t.Add0("BuyCustomization", [this] { BuyCustomization(); });
  t.Add0("OpenBuyCustomization", [this] { OpenBuyCustomization(); });
  t.Add0("CloseBuyCustomization", [this] { CloseBuyCustomization(); });
  t.Add0("LoadCustomBG", [this] { LoadCustomBG(); });
  t.Add0("BG_ChangeR", [this] { BG_ChangeR(); });
  t.Add0("BG_ChangeG", [this] { BG_ChangeG(); });
  t.Add0("BG_ChangeB", [this] { BG_ChangeB(); });
  t.Add0("CloseCustomBG", [this] { CloseCustomBG(); });
  t.Add0("ChangeBgColor", [this] { ChangeBgColor(); });
  t.Add0("ApplyBgColors", [this] { ApplyBgColors(); });
  t.Add0("UpdateBgColors", [this] { UpdateBgColors(); });
  t.Add0("LoadCustomBackgroundOptions", [this] { LoadCustomBackgroundOptions(); });
  t.Add0("LoadBlackBackgroundOptions", [this] { LoadBlackBackgroundOptions(); });
  t.Add0("BuyBlackBG", [this] { BuyBlackBG(); });
  t.Add0("BuyCustomBG", [this] { BuyCustomBG(); });
  t.Add0("SwitchBlackBG", [this] { SwitchBlackBG(); });
  t.Add0("SwitchCustomBG", [this] { SwitchCustomBG(); });
  t.Add0("CloseBuyBlackBG", [this] { CloseBuyBlackBG(); });
  t.Add0("CloseBlackBGSettings", [this] { CloseBlackBGSettings(); });
  t.Add0("CloseBuyCustomBG", [this] { CloseBuyCustomBG(); });
  t.Add0("LoadHelpLine", [this] { LoadHelpLine(); });
  t.Add0("BuyHelpLine", [this] { BuyHelpLine(); });
  t.Add0("SwitchHelpLine", [this] { SwitchHelpLine(); });
  t.Add0("CloseBuyHelpLine", [this] { CloseBuyHelpLine(); });
  t.Add0("CloseHelpLineSettings", [this] { CloseHelpLineSettings(); });
  t.Add0("ShowRewardAd", [this] { ShowRewardAd(); });
  t.Add("OnAdReady", [this](const eng::HandlerArg& a) {
    const std::string s = ArgString(a);
    // Without a text argument the call stands for the manager's own rewarded placement.
    // rewardedAdId is looked up at this moment, so a later change to it is picked up.
    OnAdReady(s.empty() ? rewardedAdId : s);
  });
  t.Add0("SecretButton1", [this] { SecretButton1(); });
  t.Add0("SecretButton2", [this] { SecretButton2(); });
  t.Add0("SecretButton3", [this] { SecretButton3(); });
  t.Add0("CloseSecCanvas", [this] { CloseSecCanvas(); });
  t.Add0("OpenTestCanvas", [this] { OpenTestCanvas(); });
  t.Add0("CloseTestCanvas", [this] { CloseTestCanvas(); });
  t.Add0("TestBtn1", [this] { TestBtn1(); });
  t.Add0("TestBtn2", [this] { TestBtn2(); });
  t.Add0("TestBtn3", [this] { TestBtn3(); });
  t.Add0("TestBtn4", [this] { TestBtn4(); });
  t.Add0("TestBtn5", [this] { TestBtn5(); });

  // Timed routines start as the manager's own.
  t.Add0("ChangeBackgroundColor", [this] { StartRoutine(ChangeBackgroundColor()); });
  // The method's return value is the routine, which has to be handed to StartRoutine. EnterStorm
  // and EndStorm are ordinary calls and are bound directly further up, so keep to the right form
  // when adding an entry.
  t.Add0("StartStorm", [this] { StartRoutine(StartStorm()); });
  t.Add0("ChangeBackgroundColorStorm1", [this] { StartRoutine(ChangeBackgroundColorStorm1()); });
  t.Add0("ChangeBackgroundColorStorm2", [this] { StartRoutine(ChangeBackgroundColorStorm2()); });
  t.Add0("PlayDieAnimation", [this] { StartRoutine(PlayDieAnimation()); });
  // Opening the quit canvas is a routine, while closing it and cancelling are ordinary calls.
  t.Add0("OpenQuitGameCanvas", [this] { StartRoutine(OpenQuitGameCanvas()); });
  t.Add0("EnableQuitGameCanvasButtons", [this] { StartRoutine(EnableQuitGameCanvasButtons()); });
  t.Add0("ConnectTimer", [this] { StartRoutine(ConnectTimer()); });

  // Operations with an argument.
  t.Add("GameOver", [this](const eng::HandlerArg& a) { GameOver(ArgBool(a, true)); });
  t.Add("RestartLevel", [this](const eng::HandlerArg& a) {
    // With no argument both flags are true. "false" turns off only playSound, and "true,false"
    // turns off only important.
    const auto [playSound, important] = ArgTwoBools(a);
    RestartLevel(playSound, important);
  });
  // An argument that is not a whole number becomes 0 and is still passed on, so the call is made
  // in every case.
  t.Add("ShowRewardNotice", [this](const eng::HandlerArg& a) { ShowRewardNotice(ArgInt(a, 0)); });
  t.Add("SaveNewHighscore", [this](const eng::HandlerArg& a) {
    const eng::Node* n = camTransform;
    // A given number or integer text wins. Otherwise the score is the camera's height with its
    // fraction cut, so 127.8 gives 127, or 0 while there is no camera transform.
    SaveNewHighscore(ArgInt(a, n ? static_cast<int>(n->position().y) : 0), true);
  });
  // Only false, zero, "false" and "0" report a failed connection; a missing or unreadable answer
  // counts as true.
  t.Add("OnConnectionResponse", [this](const eng::HandlerArg& a) { OnConnectionResponse(ArgBool(a, true)); });
  // An argument that is not text arrives as an empty string, so SelectLanguage is called even
  // then.
  t.Add("SelectLanguage", [this](const eng::HandlerArg& a) { SelectLanguage(ArgString(a)); });
  t.Add("ChangeSoundVolume", [this](const eng::HandlerArg& a) {
    // The slider itself is passed on, not its value. A call from anything that is not a slider's
    // node is ignored, so scripts cannot set the volume here with a plain number.
    if (eng::Slider* s = ArgSlider(a)) ChangeSoundVolume(*s);
  });
  t.Add("ChangeMusicVolume", [this](const eng::HandlerArg& a) {
    if (eng::Slider* s = ArgSlider(a)) ChangeMusicVolume(*s);
  });
  t.Add("ChangeQuality", [this](const eng::HandlerArg& a) {
    // As with the two volumes, only a slider's node has an effect.
    if (eng::Slider* s = ArgSlider(a)) ChangeQuality(*s);
  });
  // Leaderboard client and nickname: board views, score checks and submissions as
  // routines, the nickname field's end of editing and the panels' buttons.
  t.Add0("GetLeaderboard", [this] { StartRoutine(GetLeaderboard()); });
  t.Add0("GetLeaderboard2", [this] { StartRoutine(GetLeaderboard2()); });
  t.Add0("GetLeaderboard0", [this] { StartRoutine(GetLeaderboard0()); });
  t.Add0("CheckLowScore", [this] { StartRoutine(CheckLowScore()); });
  t.Add0("CheckLowScore2", [this] { StartRoutine(CheckLowScore2()); });
  t.Add0("CheckLowScore0", [this] { StartRoutine(CheckLowScore0()); });
  t.Add0("SetScore", [this] { StartRoutine(SetScore()); });
  t.Add0("SetScore2", [this] { StartRoutine(SetScore2()); });
  t.Add0("SetScore0", [this] { StartRoutine(SetScore0()); });
  t.Add0("CloseLeaderboard", [this] { CloseLeaderboard(); });
  // A button can name its tab as a number or as text, so 2 and "2" open the same one; no usable
  // argument means tab 0.
  t.Add("ShowBoardTab", [this](const eng::HandlerArg& a) { ShowBoardTab(ArgInt(a, 0)); });
  t.Add0("OpenSelectNickPanel", [this] { OpenSelectNickPanel(); });
  // The click belongs to this handler, so code that calls SubmitScoreToLeaderboard directly does
  // not get it from here.
  t.Add0("SubmitScoreToLeaderboard", [this] {
    PlayClickSound();
    SubmitScoreToLeaderboard();
  });
  t.Add0("CloseSelectNickPanel", [this] { CloseSelectNickPanel(); });
  t.Add("EnterLeaderboardNick", [this](const eng::HandlerArg& a) {
    // Three conditions guard the call: the argument is a node, the pointer is not null, and the
    // node carries a text field. If one fails the handler does nothing, so the name cannot be
    // passed as plain text.
    if (auto* n = std::get_if<eng::Node*>(&a))
      if (*n)
        if (auto* field = (*n)->getComponent<eng::TextField>()) EnterLeaderboardNick(*field);
  });

  // The ad result by name: "finished", "skipped" or "failed", for the rewarded placement.
  t.Add("OnAdFinished", [this](const eng::HandlerArg& a) {
    const std::string s = ArgString(a);
    // Only the exact texts "skipped" and "failed" are told apart. Everything else, including
    // "finished", an empty text and an argument that is not text, becomes Finished.
    const Result r = s == "skipped" ? Result::Skipped : s == "failed" ? Result::Failed : Result::Finished;
    // The placement is fixed to rewardedAdId, so the caller chooses the outcome but not the ad it
    // applies to.
    OnAdFinished(rewardedAdId, r);
  });
}
