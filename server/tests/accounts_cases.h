// The game-services accounts against the real server, written once for both engines:
// each case takes a way to start a server (SQLite in accounts_test.cpp, PostgreSQL in
// postgres_accounts_test.cpp) and talks to it over HTTP as two or three devices would.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/accounts/tokens.h"
#include "server/tests/server_process.h"

namespace vs::test {

using StartServer = std::function<std::unique_ptr<ServerProcess>(std::vector<std::string> extra)>;

// The accounts' rate limits opened up; the size limits are the defaults (saved games up
// to 64 KiB, other bodies 1 KiB). A case adds its own flags.
inline std::vector<std::string> AccountsArgs(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--accounts-request-rate", "0",      "--account-create-rate", "100000",
                                   "--account-create-burst",  "100000", "--link-rate",           "100000",
                                   "--link-burst",            "100000"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// One installation's view of the server.
struct Device {
  httplib::Client client;
  std::string token;

  explicit Device(const ServerProcess& server) : client(server.Client()) {}

  httplib::Headers Auth() const { return {{"Authorization", "Bearer " + token}}; }

  static std::string Field(const std::string& body, const std::string& key) {
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
  }

  // A new anonymous account; true when the server gave a token.
  bool CreateAccount() {
    auto r = client.Post("/vaylo/account", "device=test", "application/x-www-form-urlencoded");
    if (!r || r->status != 200) return false;
    token = Field(r->body, "token");
    return token.size() == 64;
  }
  std::string LinkCode() {
    auto r = client.Post("/vaylo/account/link-code", Auth(), "", "text/plain");
    return r && r->status == 200 ? Field(r->body, "code") : "";
  }
  // Joins the account of `code`; returns the status (and keeps the token on 200).
  int Link(const std::string& code) {
    auto r = client.Post("/vaylo/account/link", "device=other&code=" + UrlEncode(code),
                         "application/x-www-form-urlencoded");
    if (!r) return 0;
    if (r->status == 200) token = Field(r->body, "token");
    return r->status;
  }
  struct Save {
    int status = 0;
    std::string bytes;
    long long version = 0;
  };
  Save Read(const std::string& name) {
    auto r = client.Get(("/vaylo/saves/" + name).c_str(), Auth());
    if (!r) return {};
    return {r->status, r->body, r->has_header("X-Version") ? std::stoll(r->get_header_value("X-Version")) : 0};
  }
  // Returns the status; `version` gets the server's version (new, or the one that won).
  int Commit(const std::string& name, long long base, const std::string& bytes, long long* version = nullptr,
             httplib::Headers extra = {}) {
    httplib::Headers h = Auth();
    h.emplace("X-Base-Version", std::to_string(base));
    h.emplace("X-Played-Ms", "1000");
    h.emplace("X-Description", "level%203");
    for (auto& e : extra) h.erase(e.first);
    h.insert(extra.begin(), extra.end());
    auto r = client.Put(("/vaylo/saves/" + name).c_str(), h, bytes, "application/octet-stream");
    if (!r) return 0;
    if (version && r->has_header("X-Version")) *version = std::stoll(r->get_header_value("X-Version"));
    return r->status;
  }
  int Status(const char* method, const std::string& path, const std::string& body = "") {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = Auth();
    req.body = body;
    auto r = client.send(req);
    return r ? r->status : 0;
  }
  std::string GetBody(const std::string& path) {
    auto r = client.Get(path.c_str(), Auth());
    return r && r->status == 200 ? r->body : "ERROR";
  }
};

// Saves as sets of lines, merged by union: what the game's merge does for progress that
// only grows, enough to show that neither device's commit is lost.
inline std::set<std::string> Lines(const std::string& s) {
  std::set<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.insert(line);
  return out;
}
inline std::string Join(const std::set<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Commits `line` added to what the device reads, reading and merging again after each 409.
inline int CommitMerged(Device& d, const std::string& name, const std::string& line) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    Device::Save s = d.Read(name);
    auto lines = s.status == 200 ? Lines(s.bytes) : std::set<std::string>{};
    lines.insert(line);
    int status = d.Commit(name, s.status == 200 ? s.version : 0, Join(lines));
    if (status != 409) return status;
  }
  return 409;
}

inline void LinkedDevicesShareSavedGames(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server), b(*server);
  ASSERT_TRUE(a.CreateAccount());
  const std::string bytes("progress\0with a zero byte and \xFF", 31);
  long long version = 0;
  ASSERT_EQ(a.Commit("cloud", 0, bytes, &version), 200);
  EXPECT_EQ(version, 1);
  const std::string code = a.LinkCode();
  ASSERT_EQ(code.size(), 8u);
  // Typed in lower case with a dash, as a player might.
  std::string typed = code.substr(0, 4) + "-" + code.substr(4);
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(b.Link(typed), 200);
  EXPECT_NE(a.token, b.token);
  Device::Save s = b.Read("cloud");
  EXPECT_EQ(s.status, 200);
  EXPECT_EQ(s.bytes, bytes);
  EXPECT_EQ(s.version, 1);
  // A code works once.
  Device c(*server);
  EXPECT_EQ(c.Link(code), 403);
  const std::string devices = a.GetBody("/vaylo/account/devices");
  EXPECT_EQ(std::count(devices.begin(), devices.end(), '\n'), 2) << devices;
  // Achievements unlock once, whichever device reports them.
  EXPECT_EQ(a.Status("PUT", "/vaylo/achievements/first_flight"), 200);
  EXPECT_EQ(b.Status("PUT", "/vaylo/achievements/first_flight"), 200);
  EXPECT_EQ(b.GetBody("/vaylo/achievements"), "first_flight\n");
}

inline void SimultaneousCommitsBothSurvive(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server), b(*server);
  ASSERT_TRUE(a.CreateAccount());
  ASSERT_EQ(a.Commit("cloud", 0, "start\n"), 200);
  ASSERT_EQ(b.Link(a.LinkCode()), 200);
  // Both read version 1, then commit on it at the same moment: one is refused.
  int statusA = 0, statusB = 0;
  {
    std::thread ta([&] { statusA = a.Commit("cloud", 1, "start\nfrom a\n"); });
    std::thread tb([&] { statusB = b.Commit("cloud", 1, "start\nfrom b\n"); });
    ta.join();
    tb.join();
  }
  EXPECT_EQ(std::set<int>({statusA, statusB}), std::set<int>({200, 409}));
  Device& loser = statusA == 409 ? a : b;
  EXPECT_EQ(CommitMerged(loser, "cloud", statusA == 409 ? "from a" : "from b"), 200);
  EXPECT_EQ(Lines(a.Read("cloud").bytes), (std::set<std::string>{"start", "from a", "from b"}));

  // Many rounds of both racing through the merge: every line either wrote is kept.
  std::set<std::string> expected = {"start", "from a", "from b"};
  std::vector<std::thread> threads;
  for (int d = 0; d < 2; ++d)
    threads.emplace_back([&, d] {
      Device& dev = d == 0 ? a : b;
      for (int i = 0; i < 15; ++i) EXPECT_EQ(CommitMerged(dev, "cloud", "d" + std::to_string(d) + "-" + std::to_string(i)), 200);
    });
  for (auto& t : threads) t.join();
  for (int d = 0; d < 2; ++d)
    for (int i = 0; i < 15; ++i) expected.insert("d" + std::to_string(d) + "-" + std::to_string(i));
  Device::Save last = b.Read("cloud");
  EXPECT_EQ(Lines(last.bytes), expected);
  EXPECT_EQ(last.version, 3 + 30);  // the first, the race, the merge, then one a line
}

// A deleted account's number, and its devices' numbers, are never given to a new account:
// a request still under way for the deleted one must not land in someone else's.
inline void ADeletedAccountsNumbersAreNeverGivenAgain(const StartServer& start) {
  auto server = start(AccountsArgs());
  ASSERT_TRUE(server->running());
  auto client = server->Client();
  auto made = [&] {
    auto r = client.Post("/vaylo/account", "device=test", "application/x-www-form-urlencoded");
    EXPECT_TRUE(r && r->status == 200);
    return r && r->status == 200 ? r->body : std::string();
  };
  const std::string first = made();
  Device a(*server);
  a.token = Device::Field(first, "token");
  ASSERT_EQ(a.Status("DELETE", "/vaylo/account"), 200);
  const std::string second = made();
  EXPECT_NE(Device::Field(second, "account"), Device::Field(first, "account"));
  EXPECT_NE(Device::Field(second, "device"), Device::Field(first, "device"));
}

// Requests of an account still under way while one of its devices deletes it (commits,
// link codes, achievements from four other connections) leave nothing of it behind: what
// they write goes with the account or is refused once it is gone, and a deletion that
// failed part-way can be asked again. `readOne` answers a query's first value.
inline void ADeletionLeavesNothingOfRequestsUnderWay(const StartServer& start,
                                                     const std::function<std::string(const char* sql)>& readOne) {
  auto server = start(AccountsArgs());
  ASSERT_TRUE(server->running());
  for (int round = 0; round < 8; ++round) {
    Device a(*server);
    ASSERT_TRUE(a.CreateAccount());
    std::atomic<bool> gone{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w] {
        Device d(*server);
        d.token = a.token;
        for (int k = 0; k < 300 && !gone; ++k) {
          const std::string n = std::to_string(w) + "_" + std::to_string(k);
          const int status = k % 3 == 0   ? d.Commit("s" + n, 0, "progress")
                             : k % 3 == 1 ? d.Status("POST", "/vaylo/account/link-code")
                                          : d.Status("PUT", "/vaylo/achievements/a" + n);
          if (status == 401) return;
        }
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int deleted = 0;
    for (int tries = 0; tries < 20 && deleted != 200 && deleted != 401; ++tries)
      deleted = a.Status("DELETE", "/vaylo/account");
    gone = true;
    for (auto& t : writers) t.join();
    ASSERT_EQ(deleted, 200) << "round " << round;
  }
  EXPECT_EQ(readOne("SELECT (SELECT count(*) FROM accounts) + (SELECT count(*) FROM account_devices) + "
                    "(SELECT count(*) FROM account_link_codes) + (SELECT count(*) FROM account_saves) + "
                    "(SELECT count(*) FROM account_achievements)"),
            "0");
}

inline void WrongAndRevokedTokensGet401(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server), b(*server), stranger(*server);
  ASSERT_TRUE(a.CreateAccount());
  ASSERT_EQ(b.Link(a.LinkCode()), 200);
  stranger.token = std::string(64, 'a');
  EXPECT_EQ(stranger.Read("cloud").status, 401);
  for (const std::string& bad : std::vector<std::string>{"", "abc", std::string(64, 'G'), a.token + "0"}) {
    stranger.token = bad;
    EXPECT_EQ(stranger.Read("cloud").status, 401) << bad;
  }
  // The first device revokes the second: its next request is refused.
  const std::string devices = a.GetBody("/vaylo/account/devices");
  std::string other;
  std::istringstream in(devices);
  for (std::string line; std::getline(in, line);)
    if (line.find("\tother") != std::string::npos) other = line.substr(0, line.find('\t'));
  ASSERT_FALSE(other.empty()) << devices;
  EXPECT_EQ(a.Status("DELETE", "/vaylo/account/devices/" + other), 200);
  EXPECT_EQ(b.Read("cloud").status, 401);
  EXPECT_EQ(a.Status("DELETE", "/vaylo/account/devices/" + other), 404);
  // Signing itself out revokes the device's own token.
  EXPECT_EQ(a.Status("POST", "/vaylo/account/sign-out"), 200);
  EXPECT_EQ(a.Read("cloud").status, 401);
}

inline void AnotherAccountsSaveIsNeverReadable(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server), c(*server);
  ASSERT_TRUE(a.CreateAccount());
  ASSERT_TRUE(c.CreateAccount());
  ASSERT_EQ(a.Commit("cloud", 0, "a's progress"), 200);
  EXPECT_EQ(c.Read("cloud").status, 404);
  EXPECT_EQ(c.Status("DELETE", "/vaylo/saves/cloud"), 404);
  EXPECT_EQ(c.Commit("cloud", 1, "overwrite"), 409);  // its own (missing) save, not a's
  EXPECT_EQ(c.GetBody("/vaylo/saves"), "");
  EXPECT_EQ(a.Read("cloud").bytes, "a's progress");
  // Deleting c's account leaves a's saved game alone; a deleting its own removes it.
  EXPECT_EQ(c.Status("DELETE", "/vaylo/account"), 200);
  EXPECT_EQ(c.Read("cloud").status, 401);
  EXPECT_EQ(a.Read("cloud").status, 200);
  EXPECT_EQ(a.Status("DELETE", "/vaylo/account"), 200);
  EXPECT_EQ(a.Read("cloud").status, 401);
  Device fresh(*server);
  ASSERT_TRUE(fresh.CreateAccount());
  EXPECT_EQ(fresh.Read("cloud").status, 404);
}

// A device id of another account is answered as unknown and stays signed in; the
// account's own other device is the only one its devices can revoke.
inline void AnotherAccountsDeviceIsNeverRevoked(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server), b(*server), c(*server);
  ASSERT_TRUE(a.CreateAccount());
  ASSERT_EQ(b.Link(a.LinkCode()), 200);
  ASSERT_TRUE(c.CreateAccount());
  const auto idOf = [](const std::string& devices, const std::string& which) {
    std::istringstream in(devices);
    for (std::string line; std::getline(in, line);)
      if (line.ends_with("\t" + which)) return line.substr(0, line.find('\t'));
    return std::string();
  };
  const std::string aId = idOf(a.GetBody("/vaylo/account/devices"), "this");
  const std::string bId = idOf(a.GetBody("/vaylo/account/devices"), "other");
  ASSERT_FALSE(aId.empty());
  ASSERT_FALSE(bId.empty());
  for (const std::string& id : {aId, bId}) EXPECT_EQ(c.Status("DELETE", "/vaylo/account/devices/" + id), 404) << id;
  EXPECT_EQ(a.Read("cloud").status, 404);  // still signed in: no saved game yet, not 401
  EXPECT_EQ(b.Read("cloud").status, 404);
  EXPECT_EQ(idOf(a.GetBody("/vaylo/account/devices"), "other"), bId);
  EXPECT_EQ(c.Status("DELETE", "/vaylo/account/devices/" + idOf(c.GetBody("/vaylo/account/devices"), "this")), 200);
  EXPECT_EQ(c.Read("cloud").status, 401);
}

inline void LinkCodesExpireAndAreRateLimited(const StartServer& start) {
  {
    auto server = start(AccountsArgs({"--link-code-seconds", "1"}));
    Device a(*server), b(*server);
    ASSERT_TRUE(a.CreateAccount());
    const std::string code = a.LinkCode();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(b.Link(code), 403);
    EXPECT_EQ(b.Link(a.LinkCode()), 200);
  }
  // Three attempts a minute from one address: the fourth wrong guess waits, and so does a
  // right one (guessing stops at the limit, whatever the guess).
  auto server = start(AccountsArgs({"--link-rate", "3", "--link-burst", "3"}));
  Device a(*server), b(*server);
  ASSERT_TRUE(a.CreateAccount());
  const std::string code = a.LinkCode();
  std::string wrong = code == "22222222" ? "33333333" : "22222222";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Link(wrong), 403);
  EXPECT_EQ(b.Link(code), 429);
  // New codes are limited per account too.
  int codes = 0;
  for (int i = 0; i < 5; ++i) codes += !a.LinkCode().empty();
  EXPECT_EQ(codes, 2);  // one of the three was taken above
}

// Wrong codes from all addresses together are limited at 100 times one address's rate:
// past that no code is tried at all, so guessing from many addresses (each within its own
// limit) stops, and even the right code waits.
inline void GuessingFromManyAddressesStops(const StartServer& start) {
  // One try a minute per address; all together 5 a minute after a burst of 100.
  auto server = start(AccountsArgs({"--link-rate", "0.05", "--link-burst", "1", "--trusted-proxy", "127.0.0.1"}));
  Device a(*server);
  ASSERT_TRUE(a.CreateAccount());
  const std::string code = a.LinkCode();
  ASSERT_EQ(code.size(), 8u);
  const std::string wrong = code == "22222222" ? "33333333" : "22222222";
  auto tryFrom = [&](int address, const std::string& guess) {
    httplib::Headers h = {{"X-Forwarded-For", "10.1." + std::to_string(address / 250) + "." +
                                                  std::to_string(address % 250 + 1)}};
    auto r = a.client.Post("/vaylo/account/link", h, "device=guess&code=" + guess, "application/x-www-form-urlencoded");
    return r ? r->status : 0;
  };
  int refused = 0, limited = 0, address = 0;
  while (limited == 0 && address < 300) {
    const int status = tryFrom(address++, wrong);
    refused += status == 403;
    limited += status == 429;
  }
  EXPECT_EQ(refused, 100);
  EXPECT_EQ(limited, 1);
  EXPECT_EQ(tryFrom(address++, code), 429) << "the right code is not tried past the limit";
}

// Requests refused by their form, before any database call (the PostgreSQL test sends
// them with the database stopped: the answers stay the same, never 503).
inline void HostileRequestsAreRefused(Device& a) {
  const std::string huge(65537, 'x');
  struct Case {
    const char* what;
    std::function<int()> send;
    int status;
  };
  const std::vector<Case> cases = {
      {"saved game over --max-save-bytes", [&] { return a.Commit("cloud", 0, huge); }, 413},
      {"body far over --max-save-bytes", [&] { return a.Commit("cloud", 0, std::string(90000, 'x')); }, 413},
      {"no base version", [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Base-Version", ""}}); }, 400},
      {"negative base version", [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Base-Version", "-1"}}); }, 400},
      {"base version not a number", [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Base-Version", "1e3"}}); }, 400},
      {"played time out of range",
       [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Played-Ms", "99999999999999999999"}}); }, 400},
      {"description not UTF-8", [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Description", "%FF%FE"}}); }, 400},
      {"description with a control character",
       [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Description", "a%0Ab"}}); }, 400},
      {"description too long",
       [&] { return a.Commit("cloud", 0, "x", nullptr, {{"X-Description", std::string(300, 'd')}}); }, 400},
      {"name with a slash", [&] { return a.Commit("a%2Fb", 0, "x"); }, 400},
      {"name too long", [&] { return a.Commit(std::string(65, 'n'), 0, "x"); }, 400},
      {"name starting with a dot", [&] { return a.Commit(".hidden", 0, "x"); }, 400},
      {"achievement with a quote", [&] { return a.Status("PUT", "/vaylo/achievements/a%22b"); }, 400},
      {"form over its limit", [&] { return a.Status("POST", "/vaylo/account/link-code", std::string(600, 'f')); }, 413},
      {"unknown path", [&] { return a.Status("GET", "/vaylo/account/secrets"); }, 404},
      {"wrong method", [&] { return a.Status("POST", "/vaylo/saves/cloud"); }, 405},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send(), c.status) << c.what;
  auto r = a.client.Post("/vaylo/account/link", "code=%ZZ", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  r = a.client.Post("/vaylo/account", "device=" + std::string(100, 'n'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

// Commits from a second thread while the server is killed (SIGKILL): after a restart on
// the same database, the saved game holds at least the last acknowledged version.
inline void AKilledServerLosesNothingAcknowledged(const StartServer& start,
                                                  const std::function<std::unique_ptr<ServerProcess>()>& restart) {
  auto server = start(AccountsArgs());
  Device a(*server);
  ASSERT_TRUE(a.CreateAccount());
  std::atomic<long long> acknowledged{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    long long version = 0;
    for (int i = 0; i < 100000 && !stop; ++i) {
      long long now = 0;
      if (a.Commit("cloud", version, "commit " + std::to_string(version + 1), &now) != 200) break;
      version = now;
      acknowledged = version;
    }
  });
  while (acknowledged < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server->Stop(9);
  stop = true;
  writer.join();
  server = restart();
  Device again(*server);
  again.token = a.token;
  Device::Save s = again.Read("cloud");
  ASSERT_EQ(s.status, 200);
  EXPECT_GE(s.version, acknowledged.load());
  EXPECT_EQ(s.bytes, "commit " + std::to_string(s.version));
}

// Saved games up to --max-save-bytes pass the HTTP layer with the default flags, while
// every other path, the boards' included, keeps the small --max-body-bytes.
inline void OnlyASavedGamesCommitTakesALargeBody(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server);
  ASSERT_TRUE(a.CreateAccount());
  for (std::size_t size : {std::size_t{60 * 1024}, std::size_t{65536}}) {
    const std::string bytes(size, 's');
    long long version = 0;
    ASSERT_EQ(a.Commit("big" + std::to_string(size), 0, bytes, &version), 200) << size << " bytes";
    Device::Save read = a.Read("big" + std::to_string(size));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(read.version, version);
  }
  const std::string large(66 * 1024, 'b');
  struct Case {
    const char* method;
    const char* path;
  };
  for (const Case& c : {Case{"POST", "/vaylo/SetScore.php"}, Case{"POST", "/vaylo/SetScore2.php"},
                        Case{"GET", "/vaylo/GetLeaderboard.php"}, Case{"GET", "/vaylo/saves/cloud"},
                        Case{"PUT", "/vaylo/saves"}, Case{"PUT", "/vaylo/achievements/first"},
                        Case{"POST", "/vaylo/account/link"}}) {
    EXPECT_EQ(a.Status(c.method, c.path, large), 413) << c.method << " " << c.path;
    EXPECT_EQ(a.Status(c.method, c.path, std::string(1025, 'b')), 413) << c.method << " " << c.path;
  }
  EXPECT_EQ(a.Read("cloud").status, 404);
}

// What a reader of the database finds of the one link code there: its stored form, and
// the key the server keeps beside it.
struct StoredLinkCode {
  std::string hash, key;
};
using ReadStoredLinkCode = std::function<StoredLinkCode()>;

// A link code is stored as its HMAC under the server's key, not as its bare SHA-256
// (8 characters of 31 are few enough to try them all against that), and two server
// processes on one database (started by `start`) share the key: a code shown through one
// links through the other.
inline void LinkCodesAreKeptAsAKeyedHash(const StartServer& start, const ReadStoredLinkCode& read) {
  auto first = start(AccountsArgs());
  auto second = start(AccountsArgs());
  Device a(*first), b(*second), c(*first);
  ASSERT_TRUE(a.CreateAccount());
  ASSERT_EQ(a.Commit("cloud", 0, "progress"), 200);
  const std::string code = a.LinkCode();
  ASSERT_EQ(code.size(), 8u);
  const StoredLinkCode stored = read();
  EXPECT_EQ(stored.key.size(), 64u);
  EXPECT_NE(stored.hash, accounts::HashHex(code));
  EXPECT_EQ(stored.hash, accounts::HmacHex(stored.key, code));
  ASSERT_EQ(b.Link(code), 200);
  EXPECT_EQ(b.Read("cloud").bytes, "progress");
  ASSERT_EQ(c.Link(b.LinkCode()), 200);
  EXPECT_EQ(c.Read("cloud").bytes, "progress");
  EXPECT_EQ(first->Output().find(stored.key), std::string::npos);
  EXPECT_EQ(second->Output().find(stored.key), std::string::npos);
}

inline void HugeAndHostileSavesStoreNothing(const StartServer& start) {
  auto server = start(AccountsArgs());
  Device a(*server);
  ASSERT_TRUE(a.CreateAccount());
  HostileRequestsAreRefused(a);
  EXPECT_EQ(a.Read("cloud").status, 404);
  EXPECT_EQ(a.GetBody("/vaylo/saves"), "");
  EXPECT_EQ(a.GetBody("/vaylo/achievements"), "");
}

}  // namespace vs::test
