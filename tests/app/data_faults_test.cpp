// The whole game against the faults a player's data directory meets: files it cannot
// read (as a user who is not root), damaged or newer files, a full disk, a second copy
// of the game, a mistaken --fresh, and kills at random moments. Each starts from the
// folder of one ordinary run (best 150, 5 revives) and checks that nothing is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/local/pref_store.h"
#include "platform/tamper.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

struct GameRun {
  int exitCode = -1;  // -1: killed by a signal
  std::string err;    // standard error
};

// Starts the game on `dir` (headless, a few frames); as `uid` when it is not root.
pid_t StartGame(const fs::path& dir, const std::vector<std::string>& extra, const fs::path& errFile, uid_t uid = 0,
                long frames = 5, const std::string& binary = gametest::GameBinaryPath()) {
  std::vector<std::string> args;
  if (uid != 0) {
    const std::string id = std::to_string(uid);
    args = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  }
  args.insert(args.end(), {binary, "--headless", "--data-dir", dir.string(), "--seed", "3", "--frames",
                           std::to_string(frames)});
  args.insert(args.end(), extra.begin(), extra.end());
  pid_t pid = ::fork();
  if (pid == 0) {
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (err < 0 || null < 0) ::_exit(126);
    ::dup2(err, STDERR_FILENO);
    ::dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

GameRun Finish(pid_t pid, const fs::path& errFile) {
  GameRun r;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.err = ReadText(errFile);
  return r;
}

// Every file of a folder with its contents and mode ("<dir>" for a folder).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    struct stat st{};
    ::lstat(e.path().c_str(), &st);
    const std::string mode = " mode " + std::to_string(st.st_mode & 07777);
    if (e.is_directory()) out[rel] = "<dir>" + mode;
    else if (e.is_regular_file()) out[rel] = ReadText(e.path()) + mode;
    else out[rel] = "<other>" + mode;
  }
  return out;
}

std::vector<std::string> Named(const fs::path& dir, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

class DataFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::ResetTamperState();
    eng::SetTamperHandler([this](const std::string& what) { reports.push_back(what); });
    char tmpl[] = "/tmp/vaylo-faults-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    dir = root / "data";
    errFile = root / "stderr.txt";
  }
  void TearDown() override {
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
    eng::ResetTamperState();
    std::error_code ec;
    fs::permissions(dir / "prefs.json", fs::perms::owner_all, ec);
    fs::permissions(dir / "install.key", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }

  GameRun Game(const std::vector<std::string>& extra = {}, uid_t uid = 0, long frames = 5) {
    return Finish(StartGame(dir, extra, errFile, uid, frames, uid == 0 ? gametest::GameBinaryPath() : gameCopy), errFile);
  }

  // One ordinary run, then the progress of a player who has played for a while.
  void OneOrdinaryRun() {
    ASSERT_EQ(Game().exitCode, 0);
    eng::FilePreferenceStore store(dir);
    store.SetBool("policy", true);  // consent given: every start loads and counts a play
    store.SetInt("bscore", 150);
    store.SetInt("revv", 5);
  }

  // Opens the folder as the next start would; the progress must be there.
  void ExpectProgressKept() {
    eng::FilePreferenceStore store(dir);
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(store.GetInt("bscore"), 150);
    EXPECT_EQ(store.GetInt("revv"), 5);
  }

  // Skips unless the test may run the game as another user (it runs as root).
  bool CanRunAsNobody() {
    if (::geteuid() != 0) {
      std::printf("[  SKIPPED ] needs root to run the game as an unprivileged user (setpriv)\n");
      return false;
    }
    if (!fs::exists("/usr/bin/setpriv")) {
      std::printf("[  SKIPPED ] /usr/bin/setpriv is missing\n");
      return false;
    }
    return true;
  }
  // The other user may not reach the checkout at all (a clone in a private folder): the
  // game and its content are copied into this test's folder, where the copy finds them.
  void GiveToNobody() {
    const fs::path game = root / "game";
    fs::create_directories(game / "bin");
    fs::create_directories(game / "share");
    fs::copy_file(gametest::GameBinaryPath(), game / "bin" / "vaylo");
    fs::copy(fs::path(gametest::SourceDir()) / "assets", game / "share" / "vaylo", fs::copy_options::recursive);
    gameCopy = (game / "bin" / "vaylo").string();
    for (const auto& e : fs::recursive_directory_iterator(root)) ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(root.c_str(), kNobody, kNobody), 0);
  }

  fs::path root, dir, errFile;
  std::string gameCopy;  // the game as another user runs it (GiveToNobody)
  bool mounted = false;
  std::vector<std::string> reports;
};

// Files that exist but cannot be read are left exactly as they are: one line says so
// and the game runs without writing.
struct UnreadableCase {
  const char* name;
  const char* file;
  const char* words;
};

class UnreadableFileTest : public DataFaultTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsLeftAloneAndTheGameRunsWithoutWriting) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "not root";
  OneOrdinaryRun();
  GiveToNobody();
  ASSERT_EQ(::chmod((dir / GetParam().file).c_str(), 0), 0);
  const auto before = Snapshot(dir);
  const GameRun run = Game({}, kNobody);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(GetParam().words), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("without saving"), std::string::npos) << run.err;
  auto after = Snapshot(dir);
  after.erase("analytics.jsonl");  // the analytics log is not progress
  auto expected = before;
  expected.erase("analytics.jsonl");
  EXPECT_EQ(after, expected);
  ASSERT_EQ(::chmod((dir / GetParam().file).c_str(), 0600), 0);
  ExpectProgressKept();
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFileTest,
                         ::testing::Values(UnreadableCase{"Prefs", "prefs.json", "cannot read the preference file"},
                                           UnreadableCase{"Key", "install.key", "cannot read the installation key"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFaultTest, AKeyThatIsAFolderIsReportedAndNothingIsErased) {
  OneOrdinaryRun();
  const std::string key = ReadText(dir / "install.key");
  fs::remove(dir / "install.key");
  fs::create_directories(dir / "install.key" / "inside");
  const auto before = Snapshot(dir);
  for (int start = 0; start < 2; ++start) {  // the same at every start, never tampering
    const GameRun run = Game();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("installation key"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("progress was reset"), std::string::npos) << run.err;
    auto after = Snapshot(dir);
    after["analytics.jsonl"] = before.at("analytics.jsonl");
    EXPECT_EQ(after, before);
  }
  fs::remove_all(dir / "install.key");
  WriteText(dir / "install.key", key);
  ExpectProgressKept();
}

// Damaged files: the progress is reset and the old file is the one kept copy.
struct DamageCase {
  const char* name;
  void (*spoil)(const fs::path& prefs);
  const char* words;
};

class DamagedFileTest : public DataFaultTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, StartsOverAndKeepsTheOldFile) {
  OneOrdinaryRun();
  GetParam().spoil(dir / "prefs.json");
  const auto size = fs::file_size(dir / "prefs.json");
  const GameRun run = Game();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(GetParam().words), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("progress was reset"), std::string::npos) << run.err;
  const auto copies = Named(dir, "prefs.json.bad-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(run.err.find(copies[0]), std::string::npos) << run.err;
  EXPECT_EQ(fs::file_size(dir / copies[0]), size);
  // The game started over and writes again: the next start is clean.
  eng::FilePreferenceStore store(dir);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(store.GetInt("bscore"), 0);
  EXPECT_EQ(store.GetString("language"), "EN");
}

void CutAt(const fs::path& p, std::size_t keep) {
  const std::string t = ReadText(p);
  WriteText(p, t.substr(0, std::min(keep, t.size() - 2)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(
        DamageCase{"CutEarly", [](const fs::path& p) { CutAt(p, 40); }, "truncated"},
        DamageCase{"CutBeforeTheLastLine", [](const fs::path& p) { CutAt(p, ReadText(p).size() - 3); }, "truncated"},
        DamageCase{"VersionOutOfRange",
                   [](const fs::path& p) { WriteText(p, R"({"format":"vaylo-prefs","version":1e999})"); },
                   "not a preference file"},
        DamageCase{"DeepNesting",
                   [](const fs::path& p) {
                     std::string t = ReadText(p);
                     t.replace(t.find("\"entries\": ["), 12,
                               "\"entries\": [" + std::string(50000, '[') + std::string(50000, ']') + ",");
                     WriteText(p, t);
                   },
                   "nested too deeply"},
        DamageCase{"OverTheSizeLimit", [](const fs::path& p) { fs::resize_file(p, 100u << 20); }, "larger than"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFaultTest, AFileOfANewerVersionIsKeptAsItIs) {
  OneOrdinaryRun();
  std::string t = ReadText(dir / "prefs.json");
  t.replace(t.find("\"version\": 2"), 12, "\"version\": 3");
  WriteText(dir / "prefs.json", t);
  const GameRun run = Game();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("needs a newer Vaylo"), std::string::npos) << run.err;
  EXPECT_EQ(ReadText(dir / "prefs.json"), t);
  EXPECT_TRUE(Named(dir, ".bad-").empty());
}

TEST_F(DataFaultTest, AnEditedFileIsTamperingWithOneLineAndOneCopy) {
  OneOrdinaryRun();
  std::string t = ReadText(dir / "prefs.json");
  t.replace(t.find("\"value\": 150"), 12, "\"value\": 999");
  WriteText(dir / "prefs.json", t);
  const GameRun run = Game();
  EXPECT_NE(run.err.find("signature"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("progress was reset"), std::string::npos) << run.err;
  const auto copies = Named(dir, "prefs.json.bad-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadText(dir / copies[0]), t);
  struct stat st{};
  ASSERT_EQ(::stat((dir / copies[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int lines = 0;
  for (std::istringstream in(run.err); std::getline(in, t);)
    if (t.find("progress was reset") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1) << run.err;
}

// A small tmpfs as the data directory; false (and a message) where mounting is not allowed.
bool MountSmallDisk(const fs::path& at, const char* size, bool& mounted) {
  fs::create_directories(at);
  const std::string options = std::string("size=") + size + ",mode=0755";
  if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    std::printf("[  SKIPPED ] cannot mount a tmpfs here (%s)\n", std::strerror(errno));
    return false;
  }
  mounted = true;
  return true;
}

// Fills the disk to the last byte.
void FillDisk(const fs::path& dir) {
  int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

TEST_F(DataFaultTest, AFullDiskLosesNoProgressAndLeavesNoTemporaries) {
  if (!MountSmallDisk(dir, "512k", mounted)) GTEST_SKIP() << "no tmpfs";
  OneOrdinaryRun();
  FillDisk(dir);
  const std::string good = ReadText(dir / "prefs.json");
  for (int start = 0; start < 2; ++start) {
    const GameRun run = Game({"--autopilot"}, 0, 120);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(dir / "prefs.json"), good);
    EXPECT_TRUE(Named(dir, ".tmp").empty());
  }
  fs::remove(dir / "filler");
  ExpectProgressKept();
}

TEST_F(DataFaultTest, AFirstStartOnAFullDiskLeavesAFolderTheNextStartCanUse) {
  if (!MountSmallDisk(dir, "64k", mounted)) GTEST_SKIP() << "no tmpfs";
  FillDisk(dir);
  const GameRun run = Game();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Named(dir, ".tmp").empty());
  EXPECT_FALSE(fs::exists(dir / "prefs.json"));
  fs::remove(dir / "filler");
  // Room again: an ordinary first start, no tampering, and the progress sticks.
  EXPECT_EQ(Game().exitCode, 0);
  eng::FilePreferenceStore store(dir);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(store.GetString("language"), "EN");
}

TEST_F(DataFaultTest, ASecondCopyOnTheSameFolderIsRefused) {
  OneOrdinaryRun();
  const fs::path firstErr = root / "first.txt";
  const pid_t first = StartGame(dir, {"--autopilot"}, firstErr, 0, 100000000);
  // The first copy holds the folder once it has counted its play.
  const int playsBefore = eng::FilePreferenceStore(dir).GetInt("plays");
  for (int i = 0; i < 500 && eng::FilePreferenceStore(dir).GetInt("plays") == playsBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const GameRun second = Game();
  ::kill(first, SIGTERM);
  Finish(first, firstErr);
  EXPECT_EQ(second.exitCode, 2) << second.err;
  EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
  ExpectProgressKept();
}

TEST_F(DataFaultTest, FreshRefusesAFolderWithFilesOfSomeoneElse) {
  fs::create_directories(dir / "sub");
  WriteText(dir / "sub" / "doc.txt", "my notes");
  WriteText(dir / "prefs.json", "a file named like ours");
  const auto before = Snapshot(dir);
  const GameRun run = Game({"--fresh"});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("did not write"), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(DataFaultTest, FreshErasesTheGamesOwnFilesKeepingACopy) {
  OneOrdinaryRun();
  const std::string progress = ReadText(dir / "prefs.json");
  const GameRun run = Game({"--fresh"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto copies = Named(dir, "prefs.json.bad-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadText(dir / copies[0]), progress);
  eng::FilePreferenceStore store(dir);
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(store.GetInt("bscore"), 0);
}

// Kills the game at random moments, during its very first start and while it writes;
// after every kill the folder opens cleanly, progress never goes back past the last
// write that finished, and no temporary file is left once the next start has run.
TEST_F(DataFaultTest, KillsAtRandomMomentsNeverCostProgress) {
  std::mt19937 random(4242);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  int plays = 0, rounds = 0;
  for (; rounds < 32 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    const bool firstStart = rounds % 2 == 0;
    if (firstStart) {
      // A first start again: the progress and its key are gone.
      fs::remove(dir / "prefs.json");
      fs::remove(dir / "install.key");
      plays = 0;
    }
    const pid_t pid = StartGame(dir, {"--autopilot"}, errFile, 0, 100000000);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 200000)(random)));
    ::kill(pid, SIGKILL);
    const GameRun run = Finish(pid, errFile);
    ASSERT_EQ(run.exitCode, -1) << "the game ended by itself: " << run.err;
    EXPECT_EQ(run.err.find("progress was reset"), std::string::npos) << run.err;
    {
      eng::FilePreferenceStore store(dir);  // the next start
      ASSERT_TRUE(reports.empty()) << "after round " << rounds << ": " << reports.front();
      ASSERT_FALSE(store.readOnly());
      const int now = store.GetInt("plays");
      EXPECT_GE(now, plays) << "after round " << rounds;
      plays = now;
    }
    EXPECT_TRUE(Named(dir, ".tmp").empty()) << "after round " << rounds;
    EXPECT_TRUE(Named(dir, ".bad-").empty()) << "after round " << rounds;
    if (HasFailure()) return;
  }
  EXPECT_GE(rounds, 30);
}

}  // namespace
