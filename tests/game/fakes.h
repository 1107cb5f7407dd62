// Test stand-ins for the platform around the game: an in-memory preference store and
// services, analytics and ads that record what the game asked of them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/audio.h"
#include "platform/headless/headless_device.h"
#include "platform/platform.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/services.h"

namespace gametest {

// Holds one typed value per key, in memory only. A getter does not convert: a key set with
// SetInt("clvl", 3) reads 0 through GetFloat, just as a missing key does. Setting a key again
// replaces both its value and its type.
class MemoryPrefs : public eng::PreferenceStore {
 public:
  using Value = std::variant<int, float, std::string, bool>;
  std::map<std::string, Value> values;

  bool HasKey(const std::string& k) const override { return values.count(k) != 0; }
  int GetInt(const std::string& k) const override { return Get<int>(k); }
  float GetFloat(const std::string& k) const override { return Get<float>(k); }
  std::string GetString(const std::string& k) const override { return Get<std::string>(k); }
  bool GetBool(const std::string& k) const override { return Get<bool>(k); }
  void SetInt(const std::string& k, int v) override { values[k] = v; }
  void SetFloat(const std::string& k, float v) override { values[k] = v; }
  void SetString(const std::string& k, const std::string& v) override { values[k] = v; }
  void SetBool(const std::string& k, bool v) override { values[k] = v; }
  void DeleteKey(const std::string& k) override { values.erase(k); }
  void DeleteAll() override { values.clear(); }
  // The map is ordered, so keys come out sorted by name and not in the order they were set.
  std::vector<std::string> Keys() const override {
    std::vector<std::string> out;
    for (auto& [k, v] : values) out.push_back(k);
    return out;
  }
  // Returns false for a missing key and leaves out as it was.
  bool TypeOf(const std::string& k, Type& out) const override {
    auto it = values.find(k);
    if (it == values.end()) return false;
    // The variant's index is used directly as the Type, so the order of alternatives in Value must
    // match that enum: int is 0, float 1, string 2 and bool 3. Reordering either one alone would
    // report wrong types.
    out = static_cast<Type>(it->second.index());
    return true;
  }

 private:
  // Shared by the typed getters. get_if yields null when another type is stored, so a mismatch
  // falls through to the default value (0, false or an empty string) instead of throwing.
  template <class T>
  T Get(const std::string& k) const {
    auto it = values.find(k);
    if (it == values.end()) return T{};
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return T{};
  }
};

// Records every call as one line ("OpenSavedGame vaylo_data delete", "SignOut", ...).
// Callbacks answer at once; sign-in fails (no account), saved games open.
class RecordingServices : public eng::GameServices {
 public:
  std::vector<std::string> calls;
  // With saves off the line is "Configure " with its trailing space, which a test comparing whole
  // lines has to include.
  void Configure(bool savedGames) override { calls.push_back(std::string("Configure ") + (savedGames ? "saves" : "")); }
  bool signedIn() const override { return false; }
  void SignIn(std::function<void(bool)> done) override {
    // Recorded before the callback runs, so calls made from inside the callback come later in the
    // list. The callback runs before SignIn returns and must not be empty, as calling an empty
    // std::function throws.
    calls.push_back("SignIn");
    done(false);
  }
  void SignOut() override { calls.push_back("SignOut"); }
  void ReportAchievement(const std::string& id, double progress, std::function<void(bool)> done) override {
    // The cast cuts off the fraction: 100.0 is written as "100", 99.9 as "99".
    calls.push_back("Achievement " + id + " " + std::to_string(static_cast<int>(progress)));
    done(true);
  }
  void OpenSavedGame(const std::string& name, bool forDelete,
                     std::function<void(eng::RequestStatus, eng::SavedGameHandle)> done) override {
    calls.push_back("OpenSavedGame " + name + (forDelete ? " delete" : ""));
    // The handle carries the requested name, which lets a later DeleteSavedGame line show which
    // save was meant.
    done(eng::RequestStatus::Success, eng::SavedGameHandle{name, true});
  }
  void ReadSavedGame(const eng::SavedGameHandle&, std::function<void(eng::RequestStatus, std::string)> done) override {
    calls.push_back("ReadSavedGame");
    done(eng::RequestStatus::Success, "");
  }
  void CommitSavedGame(const eng::SavedGameHandle&, double, const std::string&, const std::string&,
                       std::function<void(eng::RequestStatus)> done) override {
    // The content is not kept or recorded, so a commit cannot be read back through ReadSavedGame.
    calls.push_back("CommitSavedGame");
    done(eng::RequestStatus::Success);
  }
  void DeleteSavedGame(const eng::SavedGameHandle& h) override { calls.push_back("DeleteSavedGame " + h.name); }
  // Nothing is ever pending, since each request has already been answered inside its own call.
  void Poll(double) override {}
};

class RecordingAnalytics : public eng::Analytics {
 public:
  std::vector<std::string> events;
  void LevelStart(const std::string& level) override { events.push_back("LevelStart " + level); }
  void GameOver(int level) override { events.push_back("GameOver " + std::to_string(level)); }
  void LevelUp(int level) override { events.push_back("LevelUp " + std::to_string(level)); }
  void Event(const std::string& name) override { events.push_back("Event " + name); }
};

// Listeners are not kept, so no ad event reaches the game from here. No ad is ever ready, yet a
// Show call is still recorded if the game makes one.
class RecordingAds : public eng::AdService {
 public:
  std::vector<std::string> calls;
  void AddListener(eng::AdListener*) override { calls.push_back("AddListener"); }
  void RemoveListener(eng::AdListener*) override {}
  void Initialize(const std::string& id) override { calls.push_back("Initialize " + id); }
  bool IsReady(const std::string&) const override { return false; }
  void Show(const std::string& p) override { calls.push_back("Show " + p); }
};

// Everything a game needs from outside, owned together; `platform` points into it.
struct FakePlatform {
  eng::HeadlessDevice device{540, 1170};
  MemoryPrefs prefs;
  RecordingServices services;
  RecordingAnalytics analytics;
  RecordingAds ads;
  std::unique_ptr<eng::AudioSystem> audio = eng::CreateSilentAudio();
  eng::Random random{7};
  // Holds plain pointers to the members above. Being declared last it is destroyed first, so it
  // never outlives what it points to.
  eng::Platform platform;

  FakePlatform() {
    device.SetEcho(false);
    platform.device = &device;
    platform.prefs = &prefs;
    platform.services = &services;
    platform.analytics = &analytics;
    platform.ads = &ads;
    platform.audio = audio.get();
    platform.random = &random;
    platform.managerSeed = 12345;
  }
  // A copied platform would still point into the object it was copied from. Deleting the copy
  // operations also rules out moves, so the object stays at one address.
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;
};

}  // namespace gametest
