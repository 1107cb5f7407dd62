// A randomized model of the cloud save: two or three installations (the real game, each
// with its own store and service client) share one game-services folder and are driven
// through seeded random schedules of player actions and service behaviour. After every
// step no best, campaign level or owned option, on any installation or in the cloud, may
// be below the largest it has held (a wipe the player confirmed starts an installation
// afresh; when two commits cross, the service keeps only the later, and what it drops
// must still be on an installation); after every schedule a quiet round of starts makes
// them all agree.
//
// VAYLO_CLOUD_SCHEDULES=N runs N schedules (a soak); VAYLO_CLOUD_SEED=S runs the one
// schedule of seed S, the way a failure reports it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "persistence/cloud_merge.h"
#include "platform/local/local_files.h"
#include "tests/persistence/installation.h"
#include "tests/persistence/model_progress.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;

// The version of the saved game the next open would keep (the most recently saved of
// the file and its conflicting versions), or "" when there is none.
std::string CloudView(const fs::path& saves) {
  std::string best, bestModified;
  bool found = false;
  std::error_code ec;
  std::vector<fs::path> versions;
  for (const auto& e : fs::directory_iterator(saves, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("vaylo_data", 0) == 0 && name.find(".meta.json") == std::string::npos &&
        name.find(".tmp") == std::string::npos && name.find(".deleted") == std::string::npos)
      versions.push_back(e.path());
  }
  std::sort(versions.begin(), versions.end());
  for (const fs::path& v : versions) {
    auto meta = eng::ReadJsonFile(fs::path(v.string() + ".meta.json"));
    const std::string modified = meta && meta->is_object() ? meta->value("modified", std::string()) : "";
    if (!found || modified >= bestModified) {
      found = true;
      bestModified = modified;
      best = eng::ReadFileText(v).value_or("");
    }
  }
  return best;
}

// Frames of a tenth of a second: every wait of the flows is longer.
constexpr float kFrame = 0.1f;

class Model {
 public:
  Model(std::uint64_t seed, const fs::path& dir) : rng_(seed), dir_(dir) {
    fs::create_directories(dir_ / "account" / "saves");
    const int count = Roll(2) == 0 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      devices_.push_back(std::make_unique<Installation>(dir_ / "account"));
      devices_.back()->dt = kFrame;
      held_.emplace_back();
      wipes_.push_back(0);
    }
  }

  // Runs the schedule; "" or what went wrong, with the steps that led there.
  std::string Run(int steps) {
    for (int s = 0; s < steps; ++s) {
      Act();
      if (std::string e = Check(); !e.empty()) return Failure(e);
    }
    QuietRound();
    if (std::string e = Agreement(); !e.empty()) return Failure(e);
    return "";
  }

 private:
  int Roll(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  Installation& Pick(int& i) {
    i = Roll(static_cast<int>(devices_.size()));
    return *devices_[i];
  }
  void Log(int i, const std::string& what) { log_ << "  " << char('A' + i) << ": " << what << "\n"; }

  // Every running installation goes on for a while (their answers interleave).
  void Pass(double seconds) {
    for (double t = 0; t < seconds; t += kFrame)
      for (auto& d : devices_) {
        d->Frame();
        // After a wipe the game starts over at the consent panel: the player accepts.
        if (d->running() && d->Showing(d->gm->confirmPolicyCanvas)) d->Call("ConfirmPolicy");
        conflicted_ = conflicted_ || HasConflict();
      }
  }

  void StartIfStopped(Installation& d) {
    if (d.running()) return;
    d.Start();
    // A first start: the player accepts the consent panel.
    if (d.Showing(d.gm->confirmPolicyCanvas)) d.Call("ConfirmPolicy");
  }

  void Act() {
    int i = 0;
    Installation& d = Pick(i);
    const int what = Roll(20);
    if (!d.running() && what < 14) {
      StartIfStopped(d);
      Log(i, "start");
    } else {
      if (what < kPlayerActions) {
        if (std::string done = PlayerAction(d, what, [this](int n) { return Roll(n); }); !done.empty()) Log(i, done);
      } else {
        // The service as this installation meets it.
        eng::LocalServicesSettings& s = d.services->settings();
        static const double kLatencies[] = {0.05, 0.2, 0.6, 2.5};
        auto flip = [&](bool& flag, const char* name) {
          flag = !flag;
          Log(i, std::string(name) + (flag ? " on" : " off"));
        };
        switch (Roll(6)) {
          case 0: s.latency = kLatencies[Roll(4)]; Log(i, "latency " + std::to_string(s.latency)); break;
          case 1: flip(s.openFails, "open fails"); break;
          case 2: flip(s.readFails, "read fails"); break;
          case 3: flip(s.commitFails, "commit fails"); break;
          case 4: flip(s.offline, "offline"); break;
          default: s = eng::LocalServicesSettings{0.2}; Log(i, "service well"); break;
        }
      }
    }
    const double wait = 0.1 + 0.5 * Roll(6);
    Pass(wait);
  }

  std::string Check() {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      Installation& d = *devices_[i];
      // A confirmed wipe (log-out, settings login) starts the installation afresh.
      if (d.prefs.wipes != wipes_[i]) held_[i] = Held{};
      wipes_[i] = d.prefs.wipes;
      const Held now = Held::Of(d.prefs);
      if (std::string below = now.Below(held_[i]); !below.empty())
        return std::string("installation ") + char('A' + i) + ":" + below;
      held_[i].Raise(now);
      if (d.running()) {
        GameManagerScr& gm = *d.gm;
        if ((held_[i].colour && !gm.gotColorChanger) || (held_[i].helpLine && !gm.gotHelpLine) ||
            (held_[i].blackBg && !gm.gotBlackBG) || (held_[i].customBg && !gm.gotCustomBG))
          return std::string("installation ") + char('A' + i) + ": the running game lost an owned option";
      }
    }
    const Held cloudNow = Held::Of(CloudView(dir_ / "account" / "saves"));
    if (conflicted_) {
      // Two commits crossed: the service keeps the more recent and drops the other, so the
      // cloud may fall back here. What it dropped must still be on an installation (each
      // commit is built from its store), and that one writes it back at its next merge.
      Held anywhere = cloudNow;
      for (auto& d : devices_) anywhere.Raise(Held::Of(d->prefs));
      if (std::string below = anywhere.Below(cloudHeld_); !below.empty())
        return "lost in a conflict of two commits:" + below;
      cloudHeld_ = cloudNow;
      conflicted_ = HasConflict();
      log_ << "  (two commits crossed)\n";
      return "";
    }
    if (std::string below = cloudNow.Below(cloudHeld_); !below.empty()) return "cloud:" + below;
    cloudHeld_.Raise(cloudNow);
    return "";
  }

  bool HasConflict() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "account" / "saves", ec))
      if (e.path().filename().string().find(".conflict-") != std::string::npos) return true;
    return false;
  }

  // Quiet service; every installation starts in turn (signing in where it is not), and
  // all but the last once more, so that the first ones read what the later ones wrote.
  void QuietRound() {
    for (auto& d : devices_) {
      d->services->settings() = eng::LocalServicesSettings{0.05};
      d->Quit();
    }
    Pass(3.5);
    const std::size_t n = devices_.size();
    for (std::size_t k = 0; k < 2 * n - 1; ++k) {
      Installation& d = *devices_[k % n];
      d.Quit();
      StartIfStopped(d);
      Pass(1);
      if (!d.services->signedIn()) {
        d.Call("OpenGPGmenu");
        d.Call("LoginToGPG");
        Pass(1);
      }
      d.Quit();
    }
    log_ << "  quiet round\n";
  }

  std::string Agreement() {
    const Held cloudNow = Held::Of(CloudView(dir_ / "account" / "saves"));
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      const Held mine = Held::Of(devices_[i]->prefs);
      if (mine.Text() != cloudNow.Text())
        return std::string("after the quiet round installation ") + char('A' + i) + " has " + mine.Text() +
               ", the cloud " + cloudNow.Text();
    }
    return "";
  }

  std::string Failure(const std::string& what) { return what + "\nsteps:\n" + log_.str(); }

  std::mt19937_64 rng_;
  fs::path dir_;
  std::vector<std::unique_ptr<Installation>> devices_;
  std::vector<Held> held_;
  std::vector<int> wipes_;
  Held cloudHeld_;
  bool conflicted_ = false;  // a conflicting version appeared since the last check
  std::ostringstream log_;
};

std::string RunSchedule(std::uint64_t seed) {
  // In memory where the system has it: the services write every file durably.
  std::error_code ec;
  std::string tmpl = (fs::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp") + std::string("/vaylo-model-XXXXXX");
  if (!::mkdtemp(tmpl.data())) return "cannot make a temporary folder";
  const fs::path dir = tmpl;
  std::string result;
  {
    Model model(seed, dir);
    result = model.Run(10);
  }
  fs::remove_all(dir);
  return result;
}

// The schedules run in shards that ctest can run side by side; instrumented builds run
// many times slower, so fewer schedules there.
constexpr std::uint64_t kShards = 3;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kSchedules = 21;
#else
constexpr std::uint64_t kSchedules = 150;
#endif

// Schedules that once failed, kept: a log-out left at the consent panel before a wipe
// (258), and a start-up's write-back crossing another installation's save (419).
TEST(CloudModel, KeptSchedules) {
  for (std::uint64_t seed : {258u, 419u}) EXPECT_EQ(RunSchedule(seed), "") << "seed " << seed;
}

class CloudModelShard : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(CloudModelShard, RandomSchedulesNeverLoseProgressAndEndInAgreement) {
  RunShardSchedules(GetParam(), kShards, kSchedules, RunSchedule);
}

INSTANTIATE_TEST_SUITE_P(CloudModel, CloudModelShard, ::testing::Range<std::uint64_t>(0, kShards));

}  // namespace
}  // namespace gametest
