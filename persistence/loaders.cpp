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

// The cloud record: 13 decimal integers joined by "|". Bests, revives, checkpoints,
// plays and the campaign level are read from the store at this moment.
std::string CloudRecord(GameManagerScr& gm) {
  eng::PreferenceStore& p = gm.prefs();
  auto code98 = [](bool owned, bool on) { return owned ? (on ? 9 : 8) : 0; };
  const std::string sep = "|";
  std::string s;
  s += std::to_string(p.GetInt("bscore")) + sep;
  s += std::to_string(p.GetInt("bscore2")) + sep;
  s += std::to_string(p.GetInt("revv")) + sep;
  s += std::to_string(p.GetInt("start")) + sep;
  s += std::to_string(p.GetInt("start2")) + sep;
  s += std::to_string(p.GetInt("plays"));
  s += gm.gotColorChanger ? "|7" : "|0";
  s += gm.gotCustomBG ? "|7|" : "|0|";
  s += std::to_string(static_cast<int>(gm.redeemed)) + sep;
  s += std::to_string(code98(gm.gotHelpLine, gm.helpLineEnabled)) + sep;
  s += std::to_string(code98(gm.gotBlackBG, gm.isBlackBG)) + sep;
  s += std::to_string(p.GetInt("clvl")) + sep;
  s += "1";
  return s;
}

// Opens the game's cloud saved game (most recent version); the answer arrives later.
eng::Pending<std::pair<eng::RequestStatus, eng::SavedGameHandle>> OpenSaved(eng::GameServices& services) {
  eng::Pending<std::pair<eng::RequestStatus, eng::SavedGameHandle>> opened;
  services.OpenSavedGame(GameManagerScr::SAVE_NAME, false,
                         [opened](eng::RequestStatus st, eng::SavedGameHandle h) mutable { opened.resolve({st, h}); });
  return opened;
}

// Read flow: open the saved game, read it, then load the device's progress. Callbacks
// only resolve shared results; the routine, owned by the manager, does the work, so an
// answer that arrives after a scene reload touches nothing.
eng::Routine ReadFlow(GameManagerScr* gm) {
  eng::GameServices* services = gm->platform().services;
  const auto [openStatus, handle] = co_await OpenSaved(*services);
  if (openStatus == eng::RequestStatus::Success) {
    eng::Pending<std::pair<eng::RequestStatus, std::string>> read;
    services->ReadSavedGame(handle, [read](eng::RequestStatus st, std::string bytes) mutable {
      read.resolve({st, std::move(bytes)});
    });
    co_await read;
    // Merging a record read from the cloud is not part of the game yet: whatever was
    // read, the device's own progress is loaded unchanged.
  }
  gm->LoadLocal();
}

// Write flow: open the saved game, commit the record with the played time and a
// description, and take the waiting overlay away whatever the answers are.
eng::Routine WriteFlow(GameManagerScr* gm) {
  eng::Platform& pf = gm->platform();
  eng::GameServices* services = pf.services;
  const auto [openStatus, handle] = co_await OpenSaved(*services);
  if (openStatus == eng::RequestStatus::Success) {
    const std::string record = CloudRecord(*gm);
    const double played = gm->scene().time().time;
    const std::string description = "Saved game at " + (pf.device ? pf.device->localDateTime() : std::string());
    eng::Pending<eng::RequestStatus> written;
    services->CommitSavedGame(handle, played, description, record,
                              [written](eng::RequestStatus st) mutable { written.resolve(st); });
    co_await written;  // a failed commit is treated like a successful one
  }
  GameManagerScr::Show(gm->afkCanvas, false);
  gm->isSaving = false;
}

}  // namespace

void GameManagerScr::LoadSettings() {
  eng::PreferenceStore& p = prefs();
  // 1. Language: the stored code, else one chosen from the device's language.
  if (p.HasKey("language")) {
    Strings::ChangeLanguage(p.GetString("language"));
  } else {
    const std::string code = CodeForSystemLanguage(platform_.device ? platform_.device->systemLanguage() : "");
    Strings::ChangeLanguage(code);
    p.SetString("language", code);
  }
  // 2.
  LoadLanguage();
  // 3. Volumes, only when both are stored; otherwise both defaults are written.
  if (p.HasKey("sounds") && p.HasKey("music")) {
    if (audioSource) audioSource->SetVolume(p.GetFloat("sounds"));
    if (audioSource2) audioSource2->SetVolume(p.GetFloat("music"));
  } else {
    p.SetFloat("sounds", 0.5f);
    p.SetFloat("music", 0.5f);
  }
  // 4.
  if (p.HasKey("invert")) isControlsInverted = p.GetBool("invert");
  if (p.HasKey("touch")) isTouchControls = p.GetBool("touch");
  // 5. The settings widgets; their handlers run, silently, as the panel is hidden.
  if (auto* s = WidgetAt<eng::Slider>(settingsCanvas, 1); s && audioSource) s->setValue(audioSource->volume() * 100);
  if (auto* s = WidgetAt<eng::Slider>(settingsCanvas, 2); s && audioSource2) s->setValue(audioSource2->volume() * 100);
  if (auto* t = WidgetAt<eng::Toggle>(settingsCanvas, 9)) t->setIsOn(isControlsInverted);
  if (auto* t = WidgetAt<eng::Toggle>(settingsCanvas, 10)) t->setIsOn(isTouchControls);
  // Our own comfort key, beside the settings above.
  if (p.HasKey("reduceMotion")) reduceMotion = p.GetBool("reduceMotion");
  if (auto* t = WidgetAt<eng::Toggle>(settingsCanvas, 17)) t->setIsOn(reduceMotion);
  // 6.
  isTutorial = !p.HasKey("tutorial");
  // 7.
  if (p.HasKey("revv")) {
    revives = p.GetInt("revv");
    UpdateRevivesText();
  }
  // 8.
  if (p.HasKey("start")) start = p.GetInt("start");
  else p.SetInt("start", 0);
  if (p.HasKey("start2")) start2 = p.GetInt("start2");
  else p.SetInt("start2", 0);
  // 9. Resolution quality; the slider runs the other way (3 is full size).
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
  // 10. The arranged build section; without one the tutorial comes back next time.
  if (p.HasKey("blocks")) LoadBlocks();
  else if (p.HasKey("tutorial")) p.DeleteKey("tutorial");
  // 11, 12.
  Show(leaderboardButton, Reachable(platform_.device));
  LoadCustomization();
}

void GameManagerScr::LoadLocal() {
  eng::PreferenceStore& p = prefs();
  // 1, 2.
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
  // 3.
  LoadLanguage();
  // 4. Balloon and line colours.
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
  // 5. Custom background: 7 owned and on, 5 owned and off; anything else is ignored.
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
  // 6, 7. Guidance line and black background: 9 owned and on, 8 owned and off.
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
  // 8, 9, 10.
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
  StartRoutine(ReadFlow(this));
}

void GameManagerScr::SaveData() {
  eng::GameServices* services = platform_.services;
  if (!services || !services->signedIn()) return;
  Show(afkCanvas, true);
  isSaving = true;
  StartRoutine(WriteFlow(this));
}

void GameManagerScr::DeleteData() {
  prefs().DeleteAll();
  UpdateRevivesText();
}
