// The replay's own world: an in-memory store, a headless device and silent sound.
#include "replay/replay_world.h"

#include <map>
#include <variant>

#include "platform/audio.h"
#include "platform/headless/headless_device.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "replay/build_info.h"
#include "replay/player.h"

namespace replay {

namespace {

// The store of a replay: lives and dies with it.
class MemoryStore final : public eng::PreferenceStore {
 public:
  using Value = std::variant<int, float, std::string, bool>;
  bool HasKey(const std::string& k) const override { return values_.count(k) != 0; }
  int GetInt(const std::string& k) const override { return Get<int>(k); }
  float GetFloat(const std::string& k) const override { return Get<float>(k); }
  std::string GetString(const std::string& k) const override { return Get<std::string>(k); }
  bool GetBool(const std::string& k) const override { return Get<bool>(k); }
  void SetInt(const std::string& k, int v) override { values_[k] = v; }
  void SetFloat(const std::string& k, float v) override { values_[k] = v; }
  void SetString(const std::string& k, const std::string& v) override { values_[k] = v; }
  void SetBool(const std::string& k, bool v) override { values_[k] = v; }
  void DeleteKey(const std::string& k) override { values_.erase(k); }
  void DeleteAll() override { values_.clear(); }
  std::vector<std::string> Keys() const override {
    std::vector<std::string> out;
    for (const auto& kv : values_) out.push_back(kv.first);
    return out;
  }
  // The type is the index of the variant's alternative, so the order int, float, string, bool in
  // Value must agree with the values of the store's Type enum. Reordering either one alone would
  // report wrong types.
  bool TypeOf(const std::string& k, Type& out) const override {
    auto it = values_.find(k);
    if (it == values_.end()) return false;
    out = static_cast<Type>(it->second.index());
    return true;
  }

 private:
  // Nothing is converted: a missing key or a value of another type gives 0, an empty string or
  // false. After SetInt("plays", 2), GetInt returns 2 but GetFloat returns 0.
  template <class T>
  T Get(const std::string& k) const {
    auto it = values_.find(k);
    if (it == values_.end()) return T{};
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return T{};
  }
  std::map<std::string, Value> values_;
};

}  // namespace

// Defined here because the header only forward-declares the engine types its unique_ptr members
// own; creating and destroying them needs the full types.
ReplayWorld::ReplayWorld() = default;
// The world goes first, while the device, store, sound and generator that platform_ points to are
// still alive.
ReplayWorld::~ReplayWorld() { world_.reset(); }

std::unique_ptr<ReplayWorld> ReplayWorld::Build(const std::string& assetsDir, const Header& h,
                                                const std::string& language) {
  std::unique_ptr<ReplayWorld> w(new ReplayWorld());
  w->device_ = std::make_unique<eng::HeadlessDevice>(h.screenW, h.screenH);
  // Language and network state are fixed, so the replay does not depend on the machine it runs on.
  w->device_->SetSystemLanguage("en");
  w->device_->SetReachability(eng::Reachability::None);
  w->device_->SetEcho(false);
  auto prefs = std::make_unique<MemoryStore>();
  // A returning player's store: consent given, the first run long done.
  prefs->SetBool("policy", true);
  prefs->SetInt("plays", 2);
  // The game's texts are shared by every world: the replay keeps the watcher's language.
  if (!language.empty()) prefs->SetString("language", language);
  w->prefs_ = std::move(prefs);
  w->audio_ = eng::CreateSilentAudio();
  // This seed serves while the world is built and woken. PrepareRun seeds the platform's generator
  // again at the first recorded frame.
  w->random_ = std::make_unique<eng::Random>(h.seed);
  // platform_ only points to these objects and the ReplayWorld owns them, so they must be in place
  // before BuildGameWorld and outlast the world.
  w->platform_.device = w->device_.get();
  w->platform_.prefs = w->prefs_.get();
  w->platform_.audio = w->audio_.get();
  w->platform_.random = w->random_.get();
  // Setting the lowest bit keeps the seed from ever being 0: 6 becomes 7, and 7 stays 7.
  w->platform_.managerSeed = h.seed | 1;
  w->world_ = BuildGameWorld(w->platform_, assetsDir, h.screenW, h.screenH);
  // The recorded presses act on the run; the recorded pointer must not press buttons too.
  w->world_->scene->onInput = nullptr;
  // This waking frame has no length and runs before a Player is attached, so it uses up none of
  // the recording's frames.
  w->world_->scene->Frame(0);
  return w;
}

// An empty return says only that the recording was played to its end. Whether `out` equals the
// recorded result is not checked here, and `out` is left untouched when an error is returned.
std::string Verify(const std::string& assetsDir, const Recording& rec, const BuildInfo& build, Result& out) {
  if (std::string err = CheckCompatible(rec.header, build.gameVersion, build.contentDigest); !err.empty()) return err;
  std::unique_ptr<ReplayWorld> w;
  // Only the building is guarded; an exception thrown during playback goes on to the caller.
  try {
    w = ReplayWorld::Build(assetsDir, rec.header);
  } catch (const std::exception& e) {
    return std::string("cannot build the game: ") + e.what();
  }
  // Declared after the world, so it is destroyed first and its destructor can still detach from
  // the manager and scene.
  Player player(w->gm(), rec);
  out = player.PlayToEnd();
  return "";
}

}  // namespace replay
