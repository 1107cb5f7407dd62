// The signed preference store: values survive a reopen exactly, bad files are reported
// and replaced, writes reach the disk in order, and a killed writer never tears the file.
#include "platform/local/pref_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/local/pref_file.h"
#include "platform/tamper.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;
using eng::FilePreferenceStore;
using eng::PreferenceStore;

namespace {

// Writes values through FilePreferenceStore, closes or flushes it and opens the same folder again,
// often after changing prefs.json or install.key by hand in between. The fixture owns the folder
// and collects tamper reports, and its Reopen fails the test if there was any. A table of spoilt
// folders feeds one parameterised test that checks what is kept, moved aside or reported. Where
// exact bytes matter, the tests call Encode and Decode directly, and the kill test runs a separate
// writer program. A test must flush or destroy a store before it looks at the files, since changes
// may still be waiting to be written.
std::string ReadText(const fs::path& p) {
  // Binary mode keeps each byte as it is. A file that cannot be opened gives an empty string, the
  // same as an empty file.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  // The stream closes when the function returns, so the whole text is in the file before the
  // caller goes on.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh data folder per test, and the tamper reports made while it runs.
class PrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tamper state belongs to the whole process, so it is reset before and after each test.
    // Otherwise a report from one test would show up in the next.
    eng::ResetTamperState();
    eng::SetTamperHandler([this](const std::string& what) { reports.push_back(what); });
    char tmpl[] = "/tmp/vaylo-prefs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    eng::ResetTamperState();
    // With an error code, remove_all does not throw when something in the folder cannot be
    // deleted.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Reopens the folder and expects a clean open.
  std::unique_ptr<FilePreferenceStore> Reopen() {
    auto store = std::make_unique<FilePreferenceStore>(dir);
    // The message is only built when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(reports.empty()) << reports.front();
    return store;
  }

  fs::path dir;
  // Tests that expect a report must clear this before they call Reopen.
  std::vector<std::string> reports;
};

TEST_F(PrefStoreTest, FirstStartIsEmptyAndMakesAPrivateKey) {
  FilePreferenceStore store(dir);
  EXPECT_TRUE(store.Keys().empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(eng::TamperingReported());
  struct stat st{};
  ASSERT_EQ(::stat((dir / "install.key").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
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
    // Three letters and a lone lead byte, four bytes in all. It is not valid UTF-8, so keys need
    // the same exact treatment as values.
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
    // Compared byte by byte because -0.0f == 0.0f is true, so a lost sign would go unnoticed with
    // ==.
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
  // GetBool gives false for an absent key too, so HasKey is what shows that the false was stored.
  EXPECT_TRUE(store->HasKey("off"));
  EXPECT_FALSE(store->GetBool("off"));
  ASSERT_TRUE(store->TypeOf("off", type));
  EXPECT_EQ(type, PreferenceStore::Type::Bool);
  EXPECT_EQ(store->GetString(std::string("key\xc3", 4)), "a key that is not UTF-8");
  EXPECT_FALSE(store->TypeOf("absent", type));
}

// Text that the JSON writer takes is stored as text, anything else as hex; both read back.
// Each case is also checked against the JSON library itself, so the two never disagree.
TEST(PrefFileText, KeepsExactlyWellFormedUtf8AsText) {
  namespace pf = eng::prefs_file;
  // The second member tells whether the bytes are well-formed UTF-8. The cases sit on both sides
  // of each limit, such as U+D7FF and the surrogate right after it.
  const struct {
    std::string bytes;
    bool text;
  } cases[] = {
      {"plain", true},
      {std::string("nul\0inside", 10), true},
      {"\xc3\xa9", true},          // U+00E9
      {"\xed\x9f\xbf", true},      // U+D7FF, the last before the surrogates
      {"\xee\x80\x80", true},      // U+E000, the first after them
      {"\xf0\x9f\x8e\x88", true},  // U+1F388
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
      {"\xc0\x80", false},          // overlong forms
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xe2\x82", false},          // cut short
      {"a\x80", false},              // a lone continuation byte
      {"\xe2\x28\xa1", false},      // a continuation that is not one
  };
  // The content of the key does not matter here, only its size, as the same key encodes and
  // decodes.
  const std::string key(pf::kKeySize, 'k');
  for (const auto& c : cases) {
    bool libraryTakes = true;
    // By default dump throws a type_error on invalid UTF-8, which makes the library the judge of
    // each case.
    try {
      (void)nlohmann::json(c.bytes).dump();
    } catch (const nlohmann::json::type_error&) {
      libraryTakes = false;
    }
    EXPECT_EQ(libraryTakes, c.text) << c.bytes;
    // The same bytes serve as key and value, so one file shows how both are stored.
    const std::string file = pf::Encode({{c.bytes, c.bytes}}, key);
    EXPECT_EQ(file.find("keyHex") == std::string::npos, c.text) << c.bytes;
    EXPECT_EQ(file.find("valueHex") == std::string::npos, c.text) << c.bytes;
    pf::Entries back;
    std::string problem;
    ASSERT_EQ(pf::Decode(file, key, back, problem), pf::FileStatus::Ok) << problem;
    EXPECT_EQ(back, (pf::Entries{{c.bytes, c.bytes}}));
  }
}

TEST_F(PrefStoreTest, NaNStaysNaN) {
  { FilePreferenceStore(dir).SetFloat("nan", std::numeric_limits<float>::quiet_NaN()); }
  // NaN compares unequal to itself, so isnan is the only check that works. The bits of the NaN are
  // not compared.
  EXPECT_TRUE(std::isnan(Reopen()->GetFloat("nan")));
}

TEST_F(PrefStoreTest, ReadingWithAnotherTypeGivesTheAbsentDefault) {
  FilePreferenceStore store(dir);
  store.SetInt("i", 5);
  store.SetFloat("f", 2.5f);
  store.SetString("s", "7");
  store.SetBool("b", true);
  // Nothing is converted between types: the int 5 does not read as 5.0, nor the text "7" below as
  // 7.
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
    // Deleting a key that does not exist changes nothing and is no error.
    store.DeleteKey("never there");
  }
  {
    auto store = Reopen();
    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"a", "c"}));
    store->DeleteAll();
    EXPECT_TRUE(store->Keys().empty());
  }
  // A third open, because the empty list above could have come from memory alone.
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
    // No Flush follows this loop, so the destructor has to write what is still pending. It counts
    // to 300 and not past 1000, so a leftover of the first loop would be noticed.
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
  // The folder is gone, so this write must fail. The failure is kept in lastWriteError and not
  // thrown, and the value stays readable.
  store.SetInt("a", 2);
  store.Flush();
  EXPECT_NE(store.lastWriteError(), "");
  EXPECT_EQ(store.GetInt("a"), 2);
  fs::create_directories(dir);
  store.SetInt("a", 3);
  store.Flush();
  // A later write that succeeds clears the error.
  EXPECT_EQ(store.lastWriteError(), "");
}

// What opening a spoilt folder must do. Tampered: the file fails its signature; it is
// moved aside as the one kept copy, the store starts empty and tampering is reported.
// Corrupt: the same without the report. Kept: the files are left exactly as they are
// and the store runs in memory only.
enum class Outcome { Tampered, Corrupt, Kept };

// Each way a folder can be spoilt after a good store with two entries was written, and
// the words the report or the line on standard error must contain.
struct BadFileCase {
  const char* name;
  Outcome outcome;
  const char* words;
  // A plain function pointer, so the rows can use lambdas without captures. It runs on the folder
  // after the store that wrote it is closed.
  void (*spoil)(const fs::path& dir);
};

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  // In a helper a failed ASSERT leaves only the helper. The caller goes on, so the test body has
  // to ask HasFatalFailure afterwards.
  ASSERT_NE(at, std::string::npos) << from << " not in " << text;
  text.replace(at, from.size(), to);
}

// The searched text must match the file's own spacing, such as the blank after each colon.
void EditPrefs(const fs::path& d, const std::string& from, const std::string& to) {
  std::string t = ReadText(d / "prefs.json");
  ReplaceFirst(t, from, to);
  WriteText(d / "prefs.json", t);
}

// The outcome depends on how far the file can be read. The value 300 in place of 3 keeps the shape
// and only breaks the signature, so it is Tampered, while 1e400 or [3] is no valid value and gives
// Corrupt. Version 1 is a readable format, but the signature covers the number, so lowering it is
// Tampered. Version 3 cannot be judged at all, so the folder is Kept.
const BadFileCase kBadFiles[] = {
    {"Truncated", Outcome::Corrupt, "truncated",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       WriteText(d / "prefs.json", t.substr(0, t.size() / 2));
     }},
    {"Empty", Outcome::Corrupt, "empty", [](const fs::path& d) { WriteText(d / "prefs.json", ""); }},
    {"NotJson", Outcome::Corrupt, "not JSON", [](const fs::path& d) { WriteText(d / "prefs.json", "revv=99\n"); }},
    {"JsonOfAnotherShape", Outcome::Corrupt, "not a preference file",
     [](const fs::path& d) { WriteText(d / "prefs.json", R"({"revv": 99, "language": "EN"})"); }},
    {"JsonArray", Outcome::Corrupt, "not a preference file", [](const fs::path& d) { WriteText(d / "prefs.json", "[1, 2, 3]"); }},
    {"EntriesNotAList", Outcome::Corrupt, "malformed",
     [](const fs::path& d) { EditPrefs(d, "\"entries\": [", "\"entries\": \"none\", \"old\": ["); }},
    {"VersionOutOfRange", Outcome::Corrupt, "not a preference file",
     [](const fs::path& d) { EditPrefs(d, "\"version\": 2", "\"version\": 1e999"); }},
    {"ValueOutOfRange", Outcome::Corrupt, "not a preference file",
     [](const fs::path& d) { EditPrefs(d, "\"value\": 3", "\"value\": 1e400"); }},
    {"DeepNestingWithTheKeyKept", Outcome::Corrupt, "nested too deeply",
     [](const fs::path& d) {
       // The brackets balance, so the text is still valid JSON and only its depth is wrong.
       EditPrefs(d, "\"entries\": [", "\"entries\": [" + std::string(50000, '[') + std::string(50000, ']') + ",");
     }},
    {"NestedValue", Outcome::Corrupt, "not a preference file",
     [](const fs::path& d) { EditPrefs(d, "\"value\": 3", "\"value\": [3]"); }},
    {"OverTheSizeLimit", Outcome::Corrupt, "larger than",
     [](const fs::path& d) { fs::resize_file(d / "prefs.json", 100u << 20); }},
    {"KeyFileShort", Outcome::Corrupt, "damaged", [](const fs::path& d) { WriteText(d / "install.key", "short"); }},
    {"ValueEditedByHand", Outcome::Tampered, "signature",
     [](const fs::path& d) { EditPrefs(d, "\"value\": 3", "\"value\": 300"); }},
    {"EntryAddedByHand", Outcome::Tampered, "signature",
     [](const fs::path& d) {
       // The new entry is well formed, so only the signature can give it away.
       EditPrefs(d, "\"entries\": [", "\"entries\": [{\"key\": \"cancc\", \"type\": \"bool\", \"value\": true},");
     }},
    {"VersionLowered", Outcome::Tampered, "signature",
     [](const fs::path& d) { EditPrefs(d, "\"version\": 2", "\"version\": 1"); }},
    {"SignatureEdited", Outcome::Tampered, "signature",
     [](const fs::path& d) {
       std::string t = ReadText(d / "prefs.json");
       // The searched text is 14 characters long, so this is the index of the first hex digit.
       auto at = t.find("\"signature\": \"") + 14;
       // The digit always changes and stays a hex digit, so the signature keeps its form but no
       // longer matches.
       t[at] = t[at] == '0' ? '1' : '0';
       WriteText(d / "prefs.json", t);
     }},
    {"SignedByAnotherInstallation", Outcome::Tampered, "another installation's key",
     [](const fs::path& d) {
       char other[] = "/tmp/vaylo-prefs-XXXXXX";
       ASSERT_NE(::mkdtemp(other), nullptr);
       {
         // This store is closed before the copy below, so its file is complete on disk.
         FilePreferenceStore foreign(other);
         foreign.SetInt("revv", 999);
       }
       // Only prefs.json is copied. The folder keeps its own install.key, so the file names a key
       // that is not here.
       fs::copy_file(fs::path(other) / "prefs.json", d / "prefs.json", fs::copy_options::overwrite_existing);
       fs::remove_all(other);
     }},
    {"KeyFileMissing", Outcome::Tampered, "no installation key", [](const fs::path& d) { fs::remove(d / "install.key"); }},
    {"NewerFormatVersion", Outcome::Kept, "needs a newer Vaylo",
     [](const fs::path& d) { EditPrefs(d, "\"version\": 2", "\"version\": 3"); }},
    {"KeyIsAFolder", Outcome::Kept, "installation key",
     [](const fs::path& d) {
       fs::remove(d / "install.key");
       // The folder inside makes install.key non-empty, so a plain remove could not clear it away.
       fs::create_directories(d / "install.key" / "inside");
     }},
    {"PrefsIsAFolder", Outcome::Kept, "cannot read the preference file",
     [](const fs::path& d) {
       fs::remove(d / "prefs.json");
       fs::create_directories(d / "prefs.json");
     }},
    {"PrefsIsAPipe", Outcome::Kept, "cannot read the preference file",
     [](const fs::path& d) {
       fs::remove(d / "prefs.json");
       // Opening a pipe for reading normally blocks until someone writes to it, so a store that
       // simply opened the path would hang here.
       ASSERT_EQ(::mkfifo((d / "prefs.json").c_str(), 0600), 0);
     }},
    {"KeyFileWithExtraBytes", Outcome::Corrupt, "damaged",
     [](const fs::path& d) { WriteText(d / "install.key", ReadText(d / "install.key") + "x"); }},
};

// Every file of the folder with its contents ("<dir>" for a folder, "<other>" else).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // Sorted by relative path, so two snapshots compare equal whatever order the directory is listed
  // in.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory()) out[rel] = "<dir>";
    else if (e.is_regular_file()) out[rel] = ReadText(e.path());
    else out[rel] = "<other>";
  }
  return out;
}

// Finds copies by the start of their name: rfind with position 0 can only match at the beginning.
std::vector<fs::path> CopiesOf(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(name + ".bad-", 0) == 0) out.push_back(e.path());
  return out;
}

class PrefStoreBadFileTest : public PrefStoreTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(PrefStoreBadFileTest, KeepsACopyOfWhateverItErases) {
  const BadFileCase& c = GetParam();
  {
    FilePreferenceStore store(dir);
    // The rows of kBadFiles search for this value 3, and the other entry is a text, so "value": 3
    // occurs only once.
    store.SetInt("revv", 3);
    store.SetString("language", "LT");
  }
  ASSERT_TRUE(reports.empty());
  c.spoil(dir);
  // A failed ASSERT inside spoil ends only the lambda, and a folder that was not spoilt would make
  // the rest meaningless.
  if (HasFatalFailure()) return;
  // Taken after the damage, as a Kept folder must stay exactly in this state.
  const auto before = Snapshot(dir);
  // What the copy must hold (only its size for a huge file).
  const bool small = fs::is_regular_file(dir / "prefs.json") && fs::file_size(dir / "prefs.json") < (1u << 20);
  const std::string spoilt = small ? ReadText(dir / "prefs.json") : "";
  const auto spoiltSize = fs::is_regular_file(dir / "prefs.json") ? fs::file_size(dir / "prefs.json") : 0;
  ::testing::internal::CaptureStderr();
  {
    FilePreferenceStore store(dir);
    // Read right after the constructor, so it holds only what opening the folder printed.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(store.Keys().empty());
    EXPECT_EQ(store.GetInt("revv"), 0);
    // One line, naming what was found.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.words), std::string::npos) << said;
    if (c.outcome == Outcome::Tampered) {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find(c.words), std::string::npos) << reports[0];
    } else {
      EXPECT_TRUE(reports.empty()) << reports.front();
    }
    EXPECT_EQ(store.readOnly(), c.outcome == Outcome::Kept);
    // Accepted in each outcome. In a Kept folder it must never reach the disk, and in the others
    // it is the only entry the next start finds.
    store.SetInt("plays", 1);
  }
  if (c.outcome == Outcome::Kept) {
    // Nothing was written, moved or erased.
    EXPECT_EQ(Snapshot(dir), before);
    return;
  }
  // The bad file is the one kept copy, private, and the line says where it is.
  const auto copies = CopiesOf(dir, "prefs.json");
  ASSERT_EQ(copies.size(), 1u);
  struct stat st{};
  ASSERT_EQ(::stat(copies[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Holds for the huge file too, where the contents are not compared.
  EXPECT_EQ(fs::file_size(copies[0]), spoiltSize);
  if (small) {
    EXPECT_EQ(ReadText(copies[0]), spoilt);
  }
  // The store works as usual afterwards and the next start opens cleanly.
  reports.clear();
  auto store = Reopen();
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"plays"});
  // Also covers the rows that damage or remove the key, where a usable one must be in place again.
  ASSERT_EQ(::stat((dir / "install.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefStoreBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefStoreTest, OnlyTheNewestCopyIsKeptAndTheLineSaysWhere) {
  {
    FilePreferenceStore store(dir);
    store.SetInt("revv", 3);
  }
  // Its name marks it as an older copy, which the new one must replace and not join.
  WriteText(dir / "prefs.json.bad-20200101T000000Z", "an older copy");
  WriteText(dir / "prefs.json", "first damage");
  ::testing::internal::CaptureStderr();
  { FilePreferenceStore store(dir); }
  const std::string said = ::testing::internal::GetCapturedStderr();
  const auto copies = CopiesOf(dir, "prefs.json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadText(copies[0]), "first damage");
  EXPECT_NE(said.find("progress was reset"), std::string::npos) << said;
  EXPECT_NE(said.find(copies[0].string()), std::string::npos) << said;
}

TEST_F(PrefStoreTest, DeleteAllKeepsACopyAndTheTamperReactionSaysSo) {
  FilePreferenceStore store(dir);
  store.SetInt("revv", 5);
  store.SetInt("bscore", 150);
  // Reported before the capture starts, so the words found below come from what DeleteAll prints.
  eng::ReportTampering("speed hack detected");
  ::testing::internal::CaptureStderr();
  store.DeleteAll();
  store.Flush();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("speed hack detected: progress was reset"), std::string::npos) << said;
  const auto copies = CopiesOf(dir, "prefs.json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(said.find(copies[0].string()), std::string::npos) << said;
  // The copy is a whole preference file holding what was erased.
  fs::create_directories(dir / "restore");
  fs::copy_file(copies[0], dir / "restore" / "prefs.json");
  // The copy is signed with this key. Without it the restored folder would open as tampered and
  // start empty.
  fs::copy_file(dir / "install.key", dir / "restore" / "install.key");
  eng::ResetTamperState();
  FilePreferenceStore restored(dir / "restore");
  EXPECT_EQ(restored.GetInt("bscore"), 150);
  EXPECT_EQ(restored.GetInt("revv"), 5);
}

// Files of the first format version stay readable: its signature covered the same
// text with the version 1.
TEST_F(PrefStoreTest, ReadsFilesOfTheFirstFormatVersion) {
  {
    FilePreferenceStore store(dir);
    store.SetInt("bscore", 150);
    store.SetString("nick", "Ona");
  }
  const std::string key = ReadText(dir / "install.key");
  auto file = nlohmann::json::parse(ReadText(dir / "prefs.json"));
  // The signed text of version 1: a fixed heading, the version, the key's id and the entries in
  // compact form, separated by line breaks. The entries are parsed and dumped again because the
  // file itself holds them indented.
  const std::string text = "vaylo-prefs\n1\n" + file["keyId"].get<std::string>() + "\n" + file["entries"].dump();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), md, &len);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // Two hex digits and the terminator. The 32 bytes of the HMAC give 64 digits.
    char b[3];
    std::snprintf(b, sizeof b, "%02x", md[i]);
    hex += b;
  }
  file["version"] = 1;
  file["signature"] = hex;
  WriteText(dir / "prefs.json", file.dump(1) + "\n");
  // Reopen fails on any tamper report, so this also proves that the signature built by hand was
  // accepted.
  auto store = Reopen();
  EXPECT_EQ(store->GetInt("bscore"), 150);
  EXPECT_EQ(store->GetString("nick"), "Ona");
  EXPECT_FALSE(store->readOnly());
}

TEST_F(PrefStoreTest, StaleTemporariesOfDeadProcessesAreRemovedAtOpen) {
  { FilePreferenceStore(dir).SetInt("revv", 1); }
  // A process that is surely gone: a child that has exited and been reaped.
  pid_t pid = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the buffers it
  // inherited from the test.
  if (pid == 0) ::_exit(0);
  // Until it is waited for, an exited child still holds its process id and could look alive.
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  const std::string dead = std::to_string(pid);
  // Names that end in a dot get the dead process's id. The one without an id must be removed as
  // well.
  for (const char* name : {"prefs.json.tmp", "install.key.tmp.", "prefs.json.tmp."}) {
    std::string n = name;
    if (n.back() == '.') n += dead;
    WriteText(dir / n, "left by a killed start");
  }
  // The id is dead here too, but the name belongs to neither of the store's files, so it must
  // stay.
  WriteText(dir / ("notes.txt.tmp." + dead), "not ours");
  // The parent of the test process stands in for another program that is still running.
  WriteText(dir / ("prefs.json.tmp." + std::to_string(::getppid())), "a live writer");
  auto store = Reopen();
  EXPECT_EQ(store->GetInt("revv"), 1);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"install.key", "notes.txt.tmp." + dead, "prefs.json",
                                            "prefs.json.tmp." + std::to_string(::getppid())}));
}

// The kill test: a child process writes in a loop; it is killed at random moments and
// after each kill the folder must open cleanly with a complete state no older than the
// one seen after the previous kill. The child writes n, s, f, m in that order for each
// step, so every state on disk is one of the four stages of some step.
void ExpectAStageOfAStep(const FilePreferenceStore& store, int& lastN) {
  const int n = store.GetInt("n");
  const int m = store.GetInt("m");
  // The length of s follows the step modulo 64. Adding 64 keeps it positive for step -1, which
  // gives 63, so the check also works on an empty store, where n is 0.
  auto sOf = [](int k) { return std::string(static_cast<std::size_t>(((k % 64) + 64) % 64), 'x'); };
  const bool sNew = store.GetString("s") == sOf(n);
  const bool fNew = store.GetFloat("f") == static_cast<float>(n) / 4.0f;
  const bool mNew = m == n;
  // Each value belongs to step n or to the one before. For n = 8, eight x with f = 1.75 and m = 7
  // is a valid state: s was written and f and m were not yet.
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
  // Equal is allowed, as a writer may be killed before a new step reaches the disk.
  EXPECT_GE(n, lastN);
  lastN = n;
}

TEST_F(PrefStoreTest, AKilledWriterNeverLeavesATornOrUnsignedFile) {
  // The fixed seed repeats the waiting times, but where a kill hits the writer still depends on
  // scheduling.
  std::mt19937 random(12345);
  int lastN = 0;
  // Limits the time on a slow machine, where fewer than 30 rounds may run.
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
    // Waits for the writer's first byte of output. The parent's copy of the write end is closed
    // before this, so a writer that exits early gives end of file and not an endless wait.
    ssize_t got = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    if (got != 1) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      FAIL() << "the writer stopped before writing (exit status " << status << ")";
    }
    // Up to 40 ms, so that the kills fall at different points of the writer's loop.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
    // SIGKILL cannot be caught, so the writer gets no chance to flush or run a destructor.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure that the writer is gone before the folder is opened, so nothing changes
    // the files during the checks.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

    FilePreferenceStore store(dir);
    ASSERT_TRUE(reports.empty()) << "after kill " << kill << ": " << reports.front();
    ExpectAStageOfAStep(store, lastN);
    // Stops at the first bad round, before another writer changes the folder that shows the
    // failure.
    if (HasFailure()) return;
  }
  // With n still 0 each stage check would also pass on an empty store, so this proves that the
  // rounds tested something.
  EXPECT_GT(lastN, 0) << "the writer never got a state onto the disk";
}

}  // namespace

namespace {

// A file cut short anywhere before its end is damage, never tampering: the game must
// not erase the cloud copy for it.
TEST_F(PrefStoreTest, AFileCutAtAnyOffsetIsCorruptNotTampered) {
  {
    FilePreferenceStore store(dir);
    store.SetInt("bscore", 150);
    store.SetInt("revv", 5);
    store.SetString("nick", "Ona");
    store.SetFloat("sounds", 0.5f);
  }
  const std::string text = ReadText(dir / "prefs.json");
  const std::string key = ReadText(dir / "install.key");
  // Starting at size() - 2 passes over a line break at the very end and finds the one before the
  // last line. Each cut up to there lacks that whole line, while a later cut could already hold
  // complete JSON.
  const std::size_t lastLine = text.rfind('\n', text.size() - 2);
  // Cut 0 is the empty file, and the last cut ends just before that line break.
  for (std::size_t cut = 0; cut <= lastLine; ++cut) {
    eng::prefs_file::Entries entries;
    std::string problem;
    EXPECT_EQ(eng::prefs_file::Decode(text.substr(0, cut), key, entries, problem), eng::prefs_file::FileStatus::Corrupt)
        << "cut at " << cut << ": " << problem;
    // A failed Decode must not hand back the entries it had read up to the cut.
    EXPECT_TRUE(entries.empty());
  }
}

}  // namespace
