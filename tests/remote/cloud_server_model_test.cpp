// A randomized model of the cloud save on our own server: two or three installations of
// the real game, linked to one account by codes, are driven through seeded random
// schedules of player actions (bests, a campaign level, buys, the save button, logins
// and log-outs, linking, quits and kills) and of trouble with the server (killed, also
// in the middle of a commit, stopped by the operator, paused so that answers come late
// or too late), each time started again on its same data and port, and of trouble with
// each installation's network (answers late, connections dropped). After every step no
// best, campaign level or owned option, on any installation or in the account's saved
// game, may be below the largest it has held (a wipe the player confirmed starts an
// installation afresh); the server keeps every acknowledged commit, so its saved game
// never falls back. After every schedule a quiet round makes them all agree.
//
// The account is anchored by a client of the test (the player's other device), which
// shows the link codes and reads the server's saved game for the checks. A player may
// delete the account from an installation's linking screen: then every installation is
// signed out at its next contact and keeps its progress, none makes a new account by
// itself, nothing of the account is left in the database, and the other device starts
// a new account, which the installations join as they link again.
//
// The same schedules run on SQLite and on PostgreSQL (a throw-away cluster of the test
// program, one database a schedule), where the database also goes away for a moment.
//
// VAYLO_CLOUD_SCHEDULES=N runs N schedules (a soak); VAYLO_CLOUD_SEED=S runs the one
// schedule of seed S, the way a failure reports it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl/curl_http.h"
#include "platform/local/local_files.h"
#include "platform/remote/remote_game_services.h"
#include "server/tests/postgres_fixture.h"
#include "tests/persistence/model_progress.h"
#include "tests/remote/remote_installation.h"
#include "tests/remote/server_database.h"
#include "tests/remote/slow_proxy.h"
#include "tests/remote/test_server.h"
#include "ui/game_texts.h"

namespace gametest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Linking and new accounts as often as a schedule asks (the rate limits have tests of their own).
const std::vector<std::string> kServerFlags = {"--link-rate",           "100000", "--link-burst",           "10000",
                                               "--account-create-rate", "100000", "--account-create-burst", "10000"};

// Where the server keeps its data: its own SQLite file, or a PostgreSQL database of the
// test's cluster, which a schedule may stop and start again.
struct Storage {
  std::string database;  // "" for the server's SQLite file
  vs::testing::PostgresCluster* cluster = nullptr;
};

std::vector<std::string> ServerFlags(const Storage& storage) {
  std::vector<std::string> flags = kServerFlags;
  if (!storage.database.empty()) flags.insert(flags.end(), {"--database", storage.database});
  return flags;
}

std::string Field(const std::string& body, const std::string& key) {
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// What the server says of a token: on the anchor's account, on another one, refused
// (401: signed out, or its account deleted), or nothing (it is away or failing).
enum class TokenIs { Ours, Others, Refused, Unknown };

class Model {
 public:
  Model(std::uint64_t seed, const fs::path& dir, Storage storage)
      : rng_(seed), dir_(dir), storage_(std::move(storage)), server_(dir / "server", ServerFlags(storage_)) {}
  ~Model() {
    // A schedule that ended while the database was away leaves the cluster running.
    if (dbDown_) storage_.cluster->Start();
  }

  // Runs the schedule; "" or what went wrong, with the steps that led there.
  std::string Run(int steps) {
    if (std::string e = SetUp(); !e.empty()) return Failure(e);
    for (int s = 0; s < steps; ++s) {
      Act();
      if (std::string e = Check(); !e.empty()) return Failure(e);
    }
    if (std::string e = QuietRound(); !e.empty()) return Failure(e);
    if (std::string e = Agreement(); !e.empty()) return Failure(e);
    if (std::getenv("VAYLO_CLOUD_LOG")) std::fprintf(stderr, "%s", Failure("passed").c_str());
    return "";
  }

 private:
  // The commits' answers of every installation: "success 4, conflict 1, timeout 2".
  std::string CommitAnswers() const {
    static const char* const kNames[] = {"success", "timeout", "internal error", "signed out", "bad input", "conflict"};
    std::map<eng::RequestStatus, int> all;
    for (const auto& d : devices_)
      for (const auto& [st, n] : d->commitAnswers) all[st] += n;
    std::string out;
    for (const auto& [st, n] : all)
      out += (out.empty() ? "" : ", ") + std::string(kNames[static_cast<int>(st)]) + " " + std::to_string(n);
    return out;
  }

  int Roll(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  void Log(int i, const std::string& what) {
    log_ << "  " << (i < 0 ? std::string("server") : std::string(1, char('A' + i))) << ": " << what << "\n";
  }
  static std::string Name(std::size_t i) { return std::string(1, char('A' + i)); }

  // The account, from the anchor, and every installation linked to it before its first start.
  std::string SetUp() {
    if (server_.port() == 0) return "the server did not start";
    if (!NewAccount()) return "the anchor could not sign in";
    const int count = Roll(2) == 0 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      const std::string name = Name(i);
      // Each installation reaches the server through a network of its own.
      proxies_.push_back(std::make_unique<SlowProxy>(server_.port()));
      if (proxies_.back()->port() == 0) return "no proxy for " + name;
      devices_.push_back(std::make_unique<RemoteInstallation>(proxies_.back()->url(), dir_ / name, name));
      held_.emplace_back();
      wipes_.push_back(0);
      const std::string code = LinkCode();
      if (code.empty()) return "no link code for " + name;
      eng::CurlHttp http;
      eng::RemoteGameServices services(http, server_.url(), dir_ / name, name);
      int linked = -1;
      services.EnterLinkCode(code, [&](bool ok) { linked = ok; });
      if (!PassUntil([&] {
            http.Poll();
            services.Poll(0);
            return linked != -1;
          }, 5) || linked != 1)
        return "installation " + name + " could not link";
      tokens_.push_back(KeptToken(i));
      signInAsked_.push_back(false);
    }
    return "";
  }

  // The player's other device makes a new account. The test asks for it itself, so that
  // it knows the account's number, and keeps the token where the anchor's services read it.
  bool NewAccount() {
    const fs::path dir = dir_ / ("anchor" + std::to_string(accounts_.size()));
    // Asked again a few times: a database just started again may take a moment to answer.
    eng::Pending<eng::HttpResult> made;
    for (int tries = 0; tries < 4; ++tries) {
      if (tries > 0) Pass(0.5);
      made = anchorHttp_.Send({"POST", server_.url() + "account", {}, "device=phone"});
      PassUntil([&] { return made.ready(); }, 5);
      if (made.ready() && made.value().kind == eng::HttpResult::Kind::Body) break;
    }
    if (!made.ready() || made.value().kind != eng::HttpResult::Kind::Body) return false;
    const std::string token = Field(made.value().body, "token");
    const std::string account = Field(made.value().body, "account");
    std::error_code ec;
    fs::create_directories(dir / "services", ec);
    if (token.size() != 64 || account.empty() || !eng::ReplaceFile(dir / "services" / "device-token", token + "\n"))
      return false;
    accounts_.push_back(std::stoll(account));
    anchor_ = std::make_unique<eng::RemoteGameServices>(anchorHttp_, server_.url(), dir, "phone");
    anchor_->Configure(true);
    int signedIn = -1;
    anchor_->SignIn([&](bool ok) { signedIn = ok; });
    return PassUntil([&] { return signedIn != -1; }, 5) && signedIn == 1;
  }

  // One round: the server's and the database's pending restarts, every running
  // installation's frame, the anchor.
  void Tick() {
    if (!server_.running() && Clock::now() >= serverBack_) {
      if (!server_.Restart()) restartFailed_ = true;
      Log(-1, "started again");
    }
    if (paused_ && Clock::now() >= serverBack_) {
      server_.Resume();
      paused_ = false;
    }
    if (dbDown_ && Clock::now() >= serverBack_) {
      storage_.cluster->Start();
      if (!storage_.cluster->running()) restartFailed_ = true;
      dbDown_ = false;
      Log(-1, "database started again");
    }
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      devices_[i]->Frame();
      // After a wipe the game starts over at the consent panel: the player accepts.
      AcceptPolicy(i);
    }
    anchorHttp_.Poll();
    if (anchor_) anchor_->Poll(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Pass(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) Tick();
  }
  bool PassUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
      if (Clock::now() >= end) return false;
      Tick();
    }
    return true;
  }
  bool ServerAnswers() const { return server_.running() && !paused_ && !dbDown_; }
  static Clock::time_point In(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  std::string LinkCode() {
    std::optional<std::string> code;
    anchor_->ShowLinkCode([&](std::string c) { code = c; });
    PassUntil([&] { return code.has_value(); }, 5);
    return code.value_or("");
  }

  // The account's saved game as the server keeps it; nullopt when it could not be read.
  std::optional<std::string> ServerRecord() {
    std::optional<std::string> record;
    bool failed = false;
    anchor_->OpenSavedGame("vaylo_data", false, [&](eng::RequestStatus st, eng::SavedGameHandle h) {
      if (st != eng::RequestStatus::Success) {
        failed = true;
        return;
      }
      anchor_->ReadSavedGame(h, [&](eng::RequestStatus st2, std::string bytes) {
        if (st2 == eng::RequestStatus::Success) record = bytes;
        else failed = true;
      });
    });
    PassUntil([&] { return failed || record.has_value(); }, 5);
    return record;
  }

  // The token an installation keeps in its data folder ("" when none).
  std::string KeptToken(std::size_t i) const {
    const std::optional<std::string> token = eng::ReadFileText(devices_[i]->dataDir() / "services" / "device-token");
    return token && token->size() >= 64 ? token->substr(0, 64) : "";
  }
  // Whether the installation's kept token belongs to the anchor's account (asked of the server).
  bool OnTheAccount(std::size_t i) {
    const std::string token = KeptToken(i);
    return !token.empty() && WhoseToken(token) == TokenIs::Ours;
  }
  TokenIs WhoseToken(const std::string& token) {
    if (auto known = known_.find(token); known != known_.end()) return known->second ? TokenIs::Ours : TokenIs::Others;
    eng::HttpRequest req{"GET", server_.url() + "account/devices", {{"Authorization", "Bearer " + token}}, ""};
    eng::Pending<eng::HttpResult> pending = anchorHttp_.Send(std::move(req));
    std::optional<std::vector<eng::RemoteGameServices::DeviceInfo>> account;
    anchor_->ListDevices([&](bool ok, std::vector<eng::RemoteGameServices::DeviceInfo> d) {
      account = ok ? d : std::vector<eng::RemoteGameServices::DeviceInfo>{};
    });
    PassUntil([&] { return pending.ready() && account.has_value(); }, 5);
    if (pending.ready() && pending.value().kind == eng::HttpResult::Kind::HttpError && pending.value().status == 401)
      return TokenIs::Refused;
    if (!pending.ready() || pending.value().kind != eng::HttpResult::Kind::Body || !account || account->empty())
      return TokenIs::Unknown;
    std::set<std::string> ids;
    for (const auto& d : *account) ids.insert(std::to_string(d.id));
    // The caller's own row ends in "this".
    std::istringstream rows(pending.value().body);
    for (std::string row; std::getline(rows, row);)
      if (row.size() > 5 && row.compare(row.size() - 5, 5, "\tthis") == 0) {
        const bool ours = ids.count(row.substr(0, row.find('\t'))) > 0;
        known_[token] = ours;
        return ours ? TokenIs::Ours : TokenIs::Others;
      }
    return TokenIs::Unknown;
  }

  // The anchor's token refused means a player deleted the account (no one revokes the
  // anchor): the account's floor goes with it, the acknowledged commits not checked yet
  // were made on it, and the player's other device starts a new account. `ask` reads the
  // server's saved game first, so that the anchor meets the server at all.
  std::string Probe(bool ask) {
    if (ask && ServerAnswers()) ServerRecord();
    if (!anchor_->signedOutByService()) return "";
    deleted_.push_back(accounts_.back());
    Log(-1, "account " + std::to_string(accounts_.back()) + " deleted (the other device is refused)");
    for (auto& d : devices_) d->acks.clear();
    known_.clear();
    cloudHeld_ = Held{};
    if (!NewAccount()) return "the player's other device could not make a new account";
    Log(-1, "the other device made account " + std::to_string(accounts_.back()));
    return "";
  }

  // The player types a code the anchor shows into the game's linking screen.
  void LinkInGame(int i) {
    RemoteInstallation& d = *devices_[i];
    const std::string code = LinkCode();
    if (!d.running() || code.empty()) return;
    d.Call("OpenGPGmenu");
    d.Call("OpenLinkPanel");
    eng::Node* n = d.world->scene->Find("linkCodeField");
    eng::TextField* field = n ? n->getComponent<eng::TextField>() : nullptr;
    if (!field) return;
    field->text = code;
    signInAsked_[i] = true;
    d.Call("LinkWithEnteredCode");
    d.Call("CloseLinkPanel");
    d.Call("CloseGPGmenu");
  }

  // The player presses Delete account on the linking screen, and again to confirm.
  void DeleteInGame(RemoteInstallation& d) {
    d.Call("OpenGPGmenu");
    d.Call("OpenLinkPanel");
    d.Call("DeleteServerAccount");
    d.Call("DeleteServerAccount");
    d.Call("CloseLinkPanel");
    d.Call("CloseGPGmenu");
  }

  // Accepting the policy signs in, as the player asked by accepting.
  void AcceptPolicy(std::size_t i) {
    RemoteInstallation& d = *devices_[i];
    if (!d.running() || !d.Showing(d.gm->confirmPolicyCanvas)) return;
    if (i < signInAsked_.size()) signInAsked_[i] = true;
    d.Call("ConfirmPolicy");
  }
  void StartIfStopped(int i) {
    if (devices_[i]->running()) return;
    devices_[i]->Start();
    AcceptPolicy(static_cast<std::size_t>(i));
  }

  // What a step may do: the player's actions on an installation (kPlayerActions of them),
  // a link, every installation's save at once, trouble with the server, with one
  // installation's network, the account deleted, and (PostgreSQL) the database away.
  static constexpr int kLink = kPlayerActions, kSaveAll = kLink + 2, kServerTrouble = kSaveAll + 2,
                       kNetwork = kServerTrouble + 6, kDelete = kNetwork + 3, kDatabaseAway = kDelete + 2;

  void Act() {
    const int i = Roll(static_cast<int>(devices_.size()));
    RemoteInstallation& d = *devices_[i];
    const int what = Roll(storage_.cluster ? kDatabaseAway + 1 : kDatabaseAway);
    if (!d.running() && (what < kPlayerActions || (what >= kDelete && what < kDatabaseAway))) {
      StartIfStopped(i);
      Log(i, "start");
    } else if (what < kPlayerActions) {
      if (std::string done = PlayerAction(d, what, [this](int n) { return Roll(n); }); !done.empty()) {
        if (what == 9 || what == 10) signInAsked_[i] = true;
        Log(i, done);
      }
    } else if (what < kSaveAll) {
      if (d.running()) {
        LinkInGame(i);
        Log(i, "link with a code");
      }
    } else if (what < kServerTrouble) {
      // Every running installation saves in the same frame, from the save button or after
      // a new best of its own (a best saves at once): their commits cross, each holding
      // progress the others lack.
      const bool bests = Roll(2) == 0;
      for (std::size_t k = 0; k < devices_.size(); ++k)
        if (devices_[k]->running()) {
          if (bests) {
            Log(static_cast<int>(k), PlayerAction(*devices_[k], 0, [this](int n) { return Roll(n); }) + ", all at once");
          } else {
            devices_[k]->Call("SaveGPGdata");
            Log(static_cast<int>(k), "save button, all at once");
          }
        }
    } else if (what >= kNetwork && what < kDelete) {
      // The network as this installation meets it.
      SlowProxy& net = *proxies_[i];
      if (what == kNetwork) {
        static const int kDelays[] = {150, 800, 2500, 3500};
        net.delayMs = kDelays[Roll(4)];
        Log(i, "answers late by " + std::to_string(net.delayMs.load()) + " ms");
      } else if (what == kNetwork + 1) {
        net.drop = !net.drop;
        Log(i, net.drop ? "connections dropped" : "connections kept");
      } else {
        net.delayMs = 0;
        net.drop = false;
        Log(i, "network well");
      }
    } else if (what >= kDelete && what < kDatabaseAway) {
      if (d.services->signedIn()) {
        DeleteInGame(d);
        Log(i, "delete account (pressed twice)");
      }
    } else if (ServerAnswers()) {
      Trouble(what - kServerTrouble, i);
    }
    Pass(0.05 + 0.15 * Roll(4));
  }

  // Trouble with the server or its database: at most one at a time, each ending by itself.
  void Trouble(int kind, int i) {
    const double back = 0.2 + 0.3 * Roll(5);
    switch (kind) {
      case 0: case 1: {
        // A save under way when the server dies: once its commit is sent, the commit may be
        // cut off before or after it reached the database.
        int saver = -1;
        for (std::size_t k = 0; k < devices_.size(); ++k) {
          const std::size_t at = (static_cast<std::size_t>(i) + k) % devices_.size();
          if (devices_[at]->running() && devices_[at]->services->signedIn()) saver = static_cast<int>(at);
        }
        bool during = false;
        if (saver >= 0) {
          // Progress the server lacks, so that the save commits; its answer sometimes held
          // on the way, so that the server dies after acknowledging it and before the game heard.
          RemoteInstallation& s = *devices_[saver];
          if (Roll(2) == 0) {
            proxies_[saver]->delayMs = 100;
            Log(saver, "answers late by 100 ms");
          }
          Log(saver, PlayerAction(s, 0, [this](int n) { return Roll(n); }));
          s.Call("SaveGPGdata");
          Log(saver, "save button");
          PassUntil([&] { return s.commitsInFlight > 0; }, 1);
          Pass(0.001 * Roll(8));
          during = s.commitsInFlight > 0;
        }
        server_.Stop();
        Log(-1, during ? "killed during a commit" : "killed (no commit was under way)");
        break;
      }
      case 2:
        server_.Stop();
        Log(-1, "killed");
        break;
      case 3:
        server_.Terminate();
        Log(-1, "stopped (SIGTERM)");
        break;
      case kDatabaseAway - kServerTrouble:
        // The database stopped (its connections cut) while the server runs on.
        storage_.cluster->Stop();
        dbDown_ = true;
        serverBack_ = In(back);
        Log(-1, "database stopped for " + std::to_string(back) + " s");
        break;
      default: {
        // Paused: answers come late, or after the game's 3-second limit (the commit may
        // still land after the game gave up on it).
        static const double kPauses[] = {0.4, 1.2, 2.5, 3.5};
        const double pause = kPauses[Roll(4)];
        server_.Pause();
        paused_ = true;
        serverBack_ = In(pause);
        Log(-1, "paused for " + std::to_string(pause) + " s");
        break;
      }
    }
    if (!server_.running()) serverBack_ = In(back);
  }

  std::string Check() {
    if (restartFailed_) return "the server or its database could not start again";
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      RemoteInstallation& d = *devices_[i];
      // A confirmed wipe (log-out, settings login) starts the installation afresh.
      if (d.prefs.wipes != wipes_[i]) held_[i] = Held{};
      wipes_[i] = d.prefs.wipes;
      const Held now = Held::Of(d.prefs);
      if (std::string below = now.Below(held_[i]); !below.empty()) return "installation " + Name(i) + ":" + below;
      held_[i].Raise(now);
      if (d.running()) {
        GameManagerScr& gm = *d.gm;
        if ((held_[i].colour && !gm.gotColorChanger) || (held_[i].helpLine && !gm.gotHelpLine) ||
            (held_[i].blackBg && !gm.gotBlackBG) || (held_[i].customBg && !gm.gotCustomBG))
          return "installation " + Name(i) + ": the running game lost an owned option";
      }
      // A new token only ever follows the player's sign-in or link on that installation:
      // one signed out by the server (its account deleted) makes no account by itself.
      const std::string token = KeptToken(i);
      if (!token.empty() && token != tokens_[i] && !signInAsked_[i])
        return "installation " + Name(i) + " took a new token without the player signing in";
      tokens_[i] = token;
      if (!d.running()) signInAsked_[i] = false;  // a new process signs in with what it keeps
    }
    // The server drops no acknowledged commit and takes none that was not built on what it
    // kept: its saved game never falls back, nor below a commit it acknowledged to the account.
    if (!ServerAnswers()) return "";
    if (std::string e = Probe(false); !e.empty()) return e;
    for (auto& d : devices_) {
      std::vector<AckRecordingServices::Ack> left;
      for (const auto& ack : d->acks) {
        const TokenIs whose = WhoseToken(ack.token);
        // Asked again later when the server cannot say now.
        if (whose == TokenIs::Unknown) left.push_back(ack);
        if (whose == TokenIs::Ours) cloudHeld_.Raise(Held::Of(ack.bytes));
      }
      d->acks = left;
    }
    if (std::string e = Probe(false); !e.empty()) return e;
    const std::optional<std::string> record = ServerRecord();
    if (std::string e = Probe(false); !e.empty()) return e;
    if (!record) return "";
    const Held cloudNow = Held::Of(*record);
    if (std::string below = cloudNow.Below(cloudHeld_); !below.empty()) return "server:" + below;
    cloudHeld_.Raise(cloudNow);
    return "";
  }

  // The server well; every installation starts in turn, links to the account when it is
  // not on it, signs in where it is not, and all but the last start once more, so that
  // the first ones read what the later ones wrote.
  std::string QuietRound() {
    log_ << "  quiet round\n";
    PassUntil([&] { return ServerAnswers(); }, 5);
    if (!ServerAnswers()) return "the server did not come back";
    for (auto& net : proxies_) {
      net->delayMs = 0;
      net->drop = false;
    }
    for (auto& d : devices_) d->Quit();
    // A deletion sent before a quit may still be on its way to the database.
    Pass(0.3);
    const std::size_t n = devices_.size();
    for (std::size_t k = 0; k < 2 * n - 1; ++k) {
      const int i = static_cast<int>(k % n);
      RemoteInstallation& d = *devices_[i];
      StartIfStopped(i);
      PassUntil([&] { return d.Idle() && (d.services->signedIn() || d.services->signedOutByService()); }, 4);
      if (std::string e = Probe(true); !e.empty()) return e;
      // A token the server refuses signs the installation out at its first contact.
      if (d.services->signedIn() && !KeptToken(i).empty() && WhoseToken(KeptToken(i)) == TokenIs::Refused)
        return "installation " + Name(i) + " is still signed in on a token the server refuses";
      if (!OnTheAccount(i)) {
        LinkInGame(i);
        Log(i, "link with a code");
        if (!PassUntil([&] { return d.Idle() && OnTheAccount(i); }, 6))
          return "installation " + Name(i) + " did not link in the quiet round";
      }
      if (!d.services->signedIn()) {
        d.Call("OpenGPGmenu");
        d.Call("LoginToGPG");
        d.Call("CloseGPGmenu");
      }
      if (!PassUntil([&] { return d.Idle() && d.services->signedIn(); }, 6))
        return "installation " + Name(i) + " did not sign in in the quiet round";
      d.Quit();
      Log(i, "started, signed in, quit");
    }
    return "";
  }

  std::string Agreement() {
    const std::optional<std::string> record = ServerRecord();
    if (!record) return "after the quiet round the server's saved game cannot be read";
    const Held cloudNow = Held::Of(*record);
    if (std::string below = cloudNow.Below(cloudHeld_); !below.empty()) return "server:" + below;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      const Held mine = Held::Of(devices_[i]->prefs);
      if (mine.Text() != cloudNow.Text())
        return "after the quiet round installation " + Name(i) + " has " + mine.Text() + ", the server " +
               cloudNow.Text();
    }
    // A deleted account leaves nothing in the database: no saved game, device, code or
    // achievement of it, nor the account itself.
    const std::string database =
        storage_.database.empty() ? (dir_ / "server" / "data" / "vaylo-server.db").string() : storage_.database;
    for (std::int64_t account : deleted_)
      if (std::string left = AccountLeftovers(database, account); !left.empty())
        return "account " + std::to_string(account) + " was deleted, yet the database keeps " + left;
    return "";
  }

  std::string Failure(const std::string& what) {
    return what + "\nsteps:\n" + log_.str() + "commits answered: " + CommitAnswers() + "\n";
  }

  std::mt19937_64 rng_;
  fs::path dir_;
  Storage storage_;
  Server server_;
  Clock::time_point serverBack_;  // when a stopped or paused server, or a stopped database, comes back
  bool paused_ = false;
  bool dbDown_ = false;
  bool restartFailed_ = false;
  eng::CurlHttp anchorHttp_{eng::HttpLimits{500, 1500, 64 * 1024, ""}};
  std::unique_ptr<eng::RemoteGameServices> anchor_;  // the player's other device, on the current account
  std::vector<std::int64_t> accounts_;               // the anchor's accounts, the current one last
  std::vector<std::int64_t> deleted_;                // accounts a player deleted
  std::vector<std::unique_ptr<SlowProxy>> proxies_;  // each installation's network (outlives it)
  std::vector<std::unique_ptr<RemoteInstallation>> devices_;
  std::vector<Held> held_;
  std::vector<int> wipes_;
  std::vector<std::string> tokens_;  // each installation's kept token at the last check
  std::vector<bool> signInAsked_;    // the player signed in or linked there since the last check
  Held cloudHeld_;
  std::map<std::string, bool> known_;  // tokens known to be of the current account or not
  std::ostringstream log_;
};

std::string RunSchedule(std::uint64_t seed, bool postgres) {
  std::string tmpl = (fs::temp_directory_path() / "vaylo-server-model-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return "cannot make a temporary folder";
  const fs::path dir = tmpl;
  Storage storage;
  if (postgres) {
    storage.cluster = &vs::testing::PostgresCluster::Shared();
    storage.cluster->EnsureRunning();
    if (!storage.cluster->running()) return "the PostgreSQL cluster did not start";
    storage.database = storage.cluster->CreateDatabase();
  }
  std::string result;
  {
    Model model(seed, dir, storage);
    result = model.Run(16);
  }
  fs::remove_all(dir);
  // One database a schedule, dropped after it (a soak makes hundreds).
  if (postgres && !DropPostgresDatabase(storage.database)) result += "\n(its database could not be dropped)";
  return result;
}

// The schedules run in shards that ctest runs side by side; a schedule takes some
// seconds of wall time, more under the sanitizers, so fewer there.
constexpr std::uint64_t kShards = 3;
constexpr std::uint64_t kPostgresShards = 2;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kSchedules = 3;
constexpr std::uint64_t kPostgresSchedules = 2;
#else
constexpr std::uint64_t kSchedules = 9;
constexpr std::uint64_t kPostgresSchedules = 4;
#endif

class CloudServerModelShard : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(CloudServerModelShard, RandomSchedulesNeverLoseProgressAndEndInAgreement) {
  RunShardSchedules(GetParam(), kShards, kSchedules, [](std::uint64_t seed) { return RunSchedule(seed, false); });
}

INSTANTIATE_TEST_SUITE_P(CloudServerModel, CloudServerModelShard, ::testing::Range<std::uint64_t>(0, kShards));

class CloudServerModelOnPostgresShard : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(CloudServerModelOnPostgresShard, RandomSchedulesNeverLoseProgressAndEndInAgreement) {
  if (vs::testing::PostgresCluster::BinDir().empty())
    GTEST_SKIP() << "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; scripts/setup.sh installs it)";
  RunShardSchedules(GetParam(), kPostgresShards, kPostgresSchedules,
                    [](std::uint64_t seed) { return RunSchedule(seed, true); });
}

INSTANTIATE_TEST_SUITE_P(CloudServerModelOnPostgres, CloudServerModelOnPostgresShard,
                         ::testing::Range<std::uint64_t>(0, kPostgresShards));

}  // namespace
}  // namespace gametest
