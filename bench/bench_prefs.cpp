// Cost of one preference write in a store holding every key the game uses: the time
// the main thread spends in the call, and separately the time until it is on disk.
// The folder is made under $TMPDIR (or /tmp); point TMPDIR at the disk to measure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/local/pref_store.h"

namespace {

// A data folder holding a store with every key of the game at a typical value.
struct FullStore {
  FullStore() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaylo-bench-prefs-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = tmpl;
    store = std::make_unique<eng::FilePreferenceStore>(dir);
    auto& s = *store;
    s.SetString("language", "LT");
    s.SetFloat("sounds", 0.5f);
    s.SetFloat("music", 0.35f);
    s.SetBool("invert", false);
    s.SetBool("touch", true);
    s.SetInt("quality", 1);
    s.SetBool("policy", true);
    s.SetBool("gpg", true);
    s.SetInt("tutorial", 1);
    s.SetString("blocks", "-3,0|-2,1|-1,0|0,2|1,0|2,1|3,0|-3,2|-1,2|1,2|3,2|0,0|-2,0|2,0");
    s.SetInt("revv", 12);
    s.SetInt("start", 125);
    s.SetInt("start2", 50);
    s.SetInt("plays", 41);
    s.SetInt("bscore", 4321);
    s.SetInt("bscore2", 1234);
    s.SetInt("clvl", 17);
    s.SetString("nick", "Balionas");
    s.SetBool("cancc", true);
    for (const char* k : {"r1", "g1", "b1", "r2", "g2", "b2", "bg_r", "bg_g", "bg_b"}) s.SetFloat(k, 0.731f);
    s.SetInt("gcbg", 7);
    s.SetInt("hln", 9);
    s.SetInt("gbbg", 8);
    s.Flush();
  }
  ~FullStore() {
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<eng::FilePreferenceStore> store;
};

// What a frame pays: the call returns once memory is updated and the snapshot queued.
void BM_SetIntMainThread(benchmark::State& state) {
  FullStore full;
  int v = 0;
  for (auto _ : state) full.store->SetInt("revv", ++v);
  full.store->Flush();
}
BENCHMARK(BM_SetIntMainThread);

// The disk part: the call and the wait until the new state is on disk (fsync and rename).
void BM_SetIntUntilOnDisk(benchmark::State& state) {
  FullStore full;
  int v = 0;
  for (auto _ : state) {
    full.store->SetInt("revv", ++v);
    full.store->Flush();
  }
}
BENCHMARK(BM_SetIntUntilOnDisk)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
