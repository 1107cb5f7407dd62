// The signed preference store: values survive a reopen exactly, bad files are reported
// and replaced, writes reach the disk in order, and a killed writer never tears the file.
#include "platform/local/pref_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

#include "platform/tamper.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;
using eng::FilePreferenceStore;
using eng::PreferenceStore;

namespace {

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

// A fresh data folder per test, and the tamper reports made while it runs.
class PrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::ResetTamperState();
    eng::SetTamperHandler([this](const std::string& what) { reports.push_back(what); });
    char tmpl[] = "/tmp/vaylo-prefs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    eng::ResetTamperState();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Reopens the folder and expects a clean open.
  std::unique_ptr<FilePreferenceStore> Reopen() {
    auto store = std::make_unique<FilePreferenceStore>(dir);
    EXPECT_TRUE(reports.empty()) << reports.front();
    return store;
  }

  fs::path dir;
  std::vector<std::string> reports;
};

TEST_F(PrefStoreTest, FirstStartIsEmptyAndMakesAPrivateKey) {
  FilePreferenceStore store(dir);
  EXPECT_TRUE(store.Keys().empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(eng::TamperingReported());
  struct stat st{};
  ASSERT_EQ(::stat((dir / "install.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  // Two installations never share a key.
  char other[] = "/tmp/vaylo-prefs-XXXXXX";
  ASSERT_NE(::mkdtemp(other), nullptr);
  { FilePreferenceStore second(other); }
  EXPECT_NE(ReadText(dir / "install.key"), ReadText(fs::path(other) / "install.key"));
  fs::remove_all(other);
}

TEST_F(PrefStoreTest, EveryTypeRoundTripsExactlyAcrossReopen) {
  const std::vector<std::pair<std::string, int>> ints = {
      {"zero", 0}, {"neg", -5}, {"min", INT_MIN}, {"max", INT_MAX}, {"revv", 12345}};
  const std::vector<std::pair<std::string, float>> floats = {
      {"sounds", 0.35f},
      {"tiny", 1e-7f},
      {"negzero", -0.0f},
      {"third", 1.0f / 3.0f},
      {"big", std::numeric_limits<float>::max()},
      {"denorm", std::numeric_limits<float>::denorm_min()},
      {"inf", -std::numeric_limits<float>::infinity()},
  };
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"empty", ""},
      {"lt", "Įrašyk savo slapyvardį čia..."},
      {"ru", "Качествa"},
      {"json", "{\"a\": [1, 2]}\n\t\\ \"quoted\""},
      {"nul", std::string("a\0b", 3)},
      {"notutf8", "\xff\xfe\x80 bytes"},
      {"blocks", std::string(2000, '7')},
  };
  {
    FilePreferenceStore store(dir);
    for (const auto& [k, v] : ints) store.SetInt(k, v);
    for (const auto& [k, v] : floats) store.SetFloat(k, v);
    for (const auto& [k, v] : strings) store.SetString(k, v);
    store.SetBool("on", true);
    store.SetBool("off", false);
    store.SetString(std::string("key\xc3", 4), "a key that is not UTF-8");
  }
  auto store = Reopen();
  PreferenceStore::Type type;
  for (const auto& [k, v] : ints) {
    EXPECT_EQ(store->GetInt(k), v) << k;
    ASSERT_TRUE(store->TypeOf(k, type));
    EXPECT_EQ(type, PreferenceStore::Type::Int) << k;
  }
  for (const auto& [k, v] : floats) {
    float got = store->GetFloat(k);
    EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << k << ": " << got << " != " << v;
    ASSERT_TRUE(store->TypeOf(k, type));
    EXPECT_EQ(type, PreferenceStore::Type::Float) << k;
  }
  for (const auto& [k, v] : strings) {
    EXPECT_EQ(store->GetString(k), v) << k;
    ASSERT_TRUE(store->TypeOf(k, type));
    EXPECT_EQ(type, PreferenceStore::Type::String) << k;
  }
  EXPECT_TRUE(store->GetBool("on"));
  EXPECT_TRUE(store->HasKey("off"));
  EXPECT_FALSE(store->GetBool("off"));
  ASSERT_TRUE(store->TypeOf("off", type));
  EXPECT_EQ(type, PreferenceStore::Type::Bool);
  EXPECT_EQ(store->GetString(std::string("key\xc3", 4)), "a key that is not UTF-8");
  EXPECT_FALSE(store->TypeOf("absent", type));
}

TEST_F(PrefStoreTest, NaNStaysNaN) {
  { FilePreferenceStore(dir).SetFloat("nan", std::numeric_limits<float>::quiet_NaN()); }
  EXPECT_TRUE(std::isnan(Reopen()->GetFloat("nan")));
}

TEST_F(PrefStoreTest, ReadingWithAnotherTypeGivesTheAbsentDefault) {
  FilePreferenceStore store(dir);
  store.SetInt("i", 5);
  store.SetFloat("f", 2.5f);
  store.SetString("s", "7");
  store.SetBool("b", true);
  EXPECT_EQ(store.GetFloat("i"), 0.0f);
  EXPECT_EQ(store.GetString("i"), "");
  EXPECT_FALSE(store.GetBool("i"));
  EXPECT_EQ(store.GetInt("f"), 0);
  EXPECT_EQ(store.GetInt("s"), 0);
  EXPECT_EQ(store.GetInt("b"), 0);
  EXPECT_FALSE(store.GetBool("s"));
  // Writing another type replaces the entry and its type.
  store.SetString("i", "now text");
  EXPECT_EQ(store.GetInt("i"), 0);
  EXPECT_EQ(store.GetString("i"), "now text");
}

TEST_F(PrefStoreTest, DeleteKeyAndDeleteAllPersist) {
  {
    FilePreferenceStore store(dir);
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetString("c", "3");
    store.DeleteKey("b");
    store.DeleteKey("never there");
  }
  {
    auto store = Reopen();
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"a", "c"}));
    store->DeleteAll();
    EXPECT_TRUE(store->Keys().empty());
  }
  auto store = Reopen();
  EXPECT_TRUE(store->Keys().empty());
  EXPECT_FALSE(store->HasKey("a"));
}

TEST_F(PrefStoreTest, WritesReachTheDiskInOrder) {
  {
    FilePreferenceStore store(dir);
    for (int i = 1; i <= 1000; ++i) store.SetInt("n", i);
    store.Flush();
    // Flush means on disk now, not only at destruction.
    FilePreferenceStore reader(dir);
    EXPECT_EQ(reader.GetInt("n"), 1000);
    for (int i = 1; i <= 300; ++i) {
      store.SetInt("n", i);
      store.SetInt("m", i);
    }
  }
  auto store = Reopen();
  EXPECT_EQ(store->GetInt("n"), 300);
  EXPECT_EQ(store->GetInt("m"), 300);
}

TEST_F(PrefStoreTest, ALostDataFolderNeitherHangsNorLosesTheValuesInMemory) {
  FilePreferenceStore store(dir);
  store.SetInt("a", 1);
  store.Flush();
  EXPECT_EQ(store.lastWriteError(), "");
  fs::remove_all(dir);
  store.SetInt("a", 2);
  store.Flush();
  EXPECT_NE(store.lastWriteError(), "");
  EXPECT_EQ(store.GetInt("a"), 2);
  fs::create_directories(dir);
  store.SetInt("a", 3);
  store.Flush();
  EXPECT_EQ(store.lastWriteError(), "");
}

// Each way a file on disk can be wrong, the words its report must contain, and how the
// folder is spoilt after a good store with two entries was written.
struct BadFileCase {
  const char* name;
  const char* report;
  void (*spoil)(const fs::path& dir);
};

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << text;
  text.replace(at, from.size(), to);
}

const BadFileCase kBadFiles[] = {
    {"Truncated", "truncated",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       WriteText(d / "prefs.json", t.substr(0, t.size() / 2));
     }},
    {"Empty", "empty file", [](const fs::path& d) { WriteText(d / "prefs.json", ""); }},
    {"NotJson", "not JSON", [](const fs::path& d) { WriteText(d / "prefs.json", "revv=99\n"); }},
    {"JsonOfAnotherShape", "not a preference file",
     [](const fs::path& d) { WriteText(d / "prefs.json", R"({"revv": 99, "language": "EN"})"); }},
    {"JsonArray", "not a preference file", [](const fs::path& d) { WriteText(d / "prefs.json", "[1, 2, 3]"); }},
    {"EntriesNotAList", "malformed",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       ReplaceFirst(t, "\"entries\": [", "\"entries\": \"none\", \"old\": [");
       WriteText(d / "prefs.json", t);
     }},
    {"FutureVersion", "unsupported version",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       ReplaceFirst(t, "\"version\": 1", "\"version\": 7");
       WriteText(d / "prefs.json", t);
     }},
    {"ValueEditedByHand", "signature mismatch",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       ReplaceFirst(t, "\"value\": 3", "\"value\": 300");
       WriteText(d / "prefs.json", t);
     }},
    {"EntryAddedByHand", "signature mismatch",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       ReplaceFirst(t, "\"entries\": [", "\"entries\": [{\"key\": \"cancc\", \"type\": \"bool\", \"value\": true},");
       WriteText(d / "prefs.json", t);
     }},
    {"SignatureEdited", "signature mismatch",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       auto at = t.find("\"signature\": \"") + 14;
       t[at] = t[at] == '0' ? '1' : '0';
       WriteText(d / "prefs.json", t);
     }},
    {"SignedByAnotherInstallation", "another installation's key",
     [](const fs::path& d) {
       char other[] = "/tmp/vaylo-prefs-XXXXXX";
       ASSERT_NE(::mkdtemp(other), nullptr);
       {
         FilePreferenceStore foreign(other);
         foreign.SetInt("revv", 999);
       }
       fs::copy_file(fs::path(other) / "prefs.json", d / "prefs.json", fs::copy_options::overwrite_existing);
       fs::remove_all(other);
     }},
    {"KeyFileMissing", "installation key missing", [](const fs::path& d) { fs::remove(d / "install.key"); }},
    {"KeyFileShort", "installation key unreadable", [](const fs::path& d) { WriteText(d / "install.key", "short"); }},
    {"KeyFileWithExtraBytes", "installation key unreadable",
     [](const fs::path& d) { WriteText(d / "install.key", ReadText(d / "install.key") + "x"); }},
};

class PrefStoreBadFileTest : public PrefStoreTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(PrefStoreBadFileTest, IsReportedAndTheStoreStartsEmpty) {
  {
    FilePreferenceStore store(dir);
    store.SetInt("revv", 3);
    store.SetString("language", "LT");
  }
  ASSERT_TRUE(reports.empty());
  GetParam().spoil(dir);
  {
    FilePreferenceStore store(dir);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(GetParam().report), std::string::npos) << reports[0];
    EXPECT_TRUE(eng::TamperingReported());
    EXPECT_TRUE(store.Keys().empty());
    EXPECT_EQ(store.GetInt("revv"), 0);
    store.SetInt("plays", 1);  // the store works as usual afterwards
  }
  // The bad file was replaced: the next start opens cleanly.
  reports.clear();
  auto store = Reopen();
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"plays"});
  struct stat st{};
  ASSERT_EQ(::stat((dir / "install.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefStoreBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The kill test: a child process writes in a loop; it is killed at random moments and
// after each kill the folder must open cleanly with a complete state no older than the
// one seen after the previous kill. The child writes n, s, f, m in that order for each
// step, so every state on disk is one of the four stages of some step.
void ExpectAStageOfAStep(const FilePreferenceStore& store, int& lastN) {
  const int n = store.GetInt("n");
  const int m = store.GetInt("m");
  auto sOf = [](int k) { return std::string(static_cast<std::size_t>(((k % 64) + 64) % 64), 'x'); };
  const bool sNew = store.GetString("s") == sOf(n);
  const bool fNew = store.GetFloat("f") == static_cast<float>(n) / 4.0f;
  const bool mNew = m == n;
  EXPECT_TRUE(sNew || store.GetString("s") == sOf(n - 1)) << "n=" << n;
  EXPECT_TRUE(fNew || store.GetFloat("f") == static_cast<float>(n - 1) / 4.0f) << "n=" << n;
  EXPECT_TRUE(mNew || m == n - 1) << "n=" << n << " m=" << m;
  // Later keys of a step are never on disk without the earlier ones.
  if (fNew) {
    EXPECT_TRUE(sNew) << "n=" << n;
  }
  if (mNew) {
    EXPECT_TRUE(fNew) << "n=" << n;
  }
  EXPECT_GE(n, lastN);
  lastN = n;
}

TEST_F(PrefStoreTest, AKilledWriterNeverLeavesATornOrUnsignedFile) {
  std::mt19937 random(12345);
  int lastN = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int kill = 0; kill < 30 && std::chrono::steady_clock::now() < deadline; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(ready[1], STDOUT_FILENO);
      ::close(ready[0]);
      ::execl(gametest::PrefsWriterPath(), gametest::PrefsWriterPath(), dir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    char c = 0;
    ssize_t got = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    if (got != 1) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      FAIL() << "the writer stopped before writing (exit status " << status << ")";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

    FilePreferenceStore store(dir);
    ASSERT_TRUE(reports.empty()) << "after kill " << kill << ": " << reports.front();
    ExpectAStageOfAStep(store, lastN);
    if (HasFailure()) return;
  }
  EXPECT_GT(lastN, 0) << "the writer never got a state onto the disk";
}

}  // namespace
