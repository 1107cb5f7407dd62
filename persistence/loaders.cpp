// Stored settings and progress turned into game state (LoadSettings at creation,
// LoadLocal at start-up and after every sign-in answer), and the cloud save entry points.
#include <string>

#include "core/game_manager.h"
#include "platform/engine/scene.h"
#include "ui/strings.h"

namespace {

template <class T>
T* WidgetAt(eng::Node* panel, size_t index) {
  if (!panel) return nullptr;
  eng::Node* c = panel->child(index);
  return c ? c->getComponent<T>() : nullptr;
}

// The language code the game uses for a device language.
std::string CodeForSystemLanguage(const std::string& system) {
  if (system == "lt") return "LT";
  if (system == "ru") return "RU";
  return "EN";
}

bool Reachable(const eng::Device* device) {
  return device && device->reachability() != eng::Reachability::None;
}

}  // namespace

void GameManagerScr::LoadSettings() {
  eng::PreferenceStore& p = prefs();
  // Language: the stored code, else one chosen from the device's language.
  if (p.HasKey("language")) {
    Strings::ChangeLanguage(p.GetString("language"));
  } else {
    const std::string code = CodeForSystemLanguage(platform_.device ? platform_.device->systemLanguage() : "");
    Strings::ChangeLanguage(code);
    p.SetString("language", code);
  }
  // Every label in that language.
  LoadLanguage();
  // Volumes, only when both are stored; otherwise both defaults are written.
  if (p.HasKey("sounds") && p.HasKey("music")) {
    if (audioSource) audioSource->SetVolume(p.GetFloat("sounds"));
    if (audioSource2) audioSource2->SetVolume(p.GetFloat("music"));
  } else {
    p.SetFloat("sounds", 0.5f);
    p.SetFloat("music", 0.5f);
  }
  // Control options; absent keys keep the defaults.
  if (p.HasKey("invert")) isControlsInverted = p.GetBool("invert");
  if (p.HasKey("touch")) isTouchControls = p.GetBool("touch");
  // The settings widgets; their handlers run, silently, as the panel is hidden.
  if (auto* s = WidgetAt<eng::Slider>(settingsCanvas, 1); s && audioSource) s->setValue(audioSource->volume() * 100);
  if (auto* s = WidgetAt<eng::Slider>(settingsCanvas, 2); s && audioSource2) s->setValue(audioSource2->volume() * 100);
  if (auto* t = WidgetAt<eng::Toggle>(settingsCanvas, 9)) t->setIsOn(isControlsInverted);
  if (auto* t = WidgetAt<eng::Toggle>(settingsCanvas, 10)) t->setIsOn(isTouchControls);
  // Our own comfort key, beside the settings above.
  if (p.HasKey("reduceMotion")) reduceMotion = p.GetBool("reduceMotion");
  if (auto* t = WidgetAt<eng::Toggle>(settingsCanvas, 17)) t->setIsOn(reduceMotion);
  // The tutorial runs until it has been done once.
  isTutorial = !p.HasKey("tutorial");
  // Revives held.
  if (p.HasKey("revv")) {
    revives = p.GetInt("revv");
    UpdateRevivesText();
  }
  // Checkpoint heights, written as 0 when absent.
  if (p.HasKey("start")) start = p.GetInt("start");
  else p.SetInt("start", 0);
  if (p.HasKey("start2")) start2 = p.GetInt("start2");
  else p.SetInt("start2", 0);
  // Resolution quality; the slider runs the other way (3 is full size).
  auto* quality = WidgetAt<eng::Slider>(settingsCanvas, 12);
  if (p.HasKey("quality")) {
    resQuality = p.GetInt("quality");
    LoadRes();
    if (quality && resQuality >= 1 && resQuality <= 3) quality->setValue(static_cast<float>(4 - resQuality));
  } else {
    resQuality = 1;
    if (quality) quality->setValue(3);
    p.SetInt("quality", 1);
    LoadRes();
  }
  // The arranged build section; without one the tutorial comes back next time.
  if (p.HasKey("blocks")) LoadBlocks();
  else if (p.HasKey("tutorial")) p.DeleteKey("tutorial");
  // The leaderboard button needs a network; then the colour and option widgets.
  Show(leaderboardButton, Reachable(platform_.device));
  LoadCustomization();
}

void GameManagerScr::LoadLocal() {
  eng::PreferenceStore& p = prefs();
  // Revives and the load count, with their defaults written back.
  if (p.HasKey("revv")) {
    revives = p.GetInt("revv");
  } else {
    p.SetInt("revv", 0);
    revives = 0;
  }
  if (p.HasKey("plays")) {
    plays = p.GetInt("plays");
  } else {
    p.SetInt("plays", 1);
    plays = 1;
  }
  // Every label in the stored language.
  LoadLanguage();
  // Balloon and line colours.
  if (p.HasKey("cancc") && p.GetBool("cancc")) {
    gotColorChanger = true;
    rValue = p.GetFloat("r1");
    gValue = p.GetFloat("g1");
    bValue = p.GetFloat("b1");
    rValue2 = p.GetFloat("r2");
    gValue2 = p.GetFloat("g2");
    bValue2 = p.GetFloat("b2");
    UpdateColors();
  }
  // Custom background: 7 owned and on, 5 owned and off; anything else is ignored.
  if (p.HasKey("gcbg")) {
    const int code = p.GetInt("gcbg");
    if (code == 7 || code == 5) {
      gotCustomBG = true;
      isCustomBG = code == 7;
      bg_rValue = p.GetFloat("bg_r");
      bg_gValue = p.GetFloat("bg_g");
      bg_bValue = p.GetFloat("bg_b");
      UpdateBgColors();
      LoadCustomBackgroundOptions();
    }
  }
  // Guidance line and black background: 9 owned and on, 8 owned and off.
  switch (p.GetInt("hln")) {
    case 8: gotHelpLine = true; helpLineEnabled = false; break;
    case 9: gotHelpLine = true; helpLineEnabled = true; break;
    default: break;
  }
  switch (p.GetInt("gbbg")) {
    case 8: gotBlackBG = true; isBlackBG = false; break;
    case 9: gotBlackBG = true; isBlackBG = true; break;
    default: break;
  }
  // Show the two options, count this load, and offer the game-services button online.
  LoadHelpLine();
  LoadBlackBackgroundOptions();
  EnableTouch();
  Show(gpgMoreButton, Reachable(platform_.device));
}

void GameManagerScr::LoadData() {
  eng::GameServices* services = platform_.services;
  if (!services || !services->signedIn()) {
    LoadLocal();
    return;
  }
  OpenSavedGameForRead(SAVE_NAME);
}

void GameManagerScr::SaveData() {
  // Marked until a commit carries it, so that a save that never reaches the cloud (signed
  // out, a failed read, a quit) is written after a later merge, in this run or the next.
  prefs().SetBool(CLOUD_PENDING_KEY, true);
  eng::GameServices* services = platform_.services;
  if (!services || !services->signedIn()) return;
  HoldWaitingOverlay(WaitFor::CloudSave);
  isSaving = true;
  OpenSavedGameForWrite(SAVE_NAME);
}

void GameManagerScr::DeleteData() {
  prefs().DeleteAll();
  UpdateRevivesText();
}
