// The player's data directory is private: the game makes its folders 0700 and its files
// 0600 whatever the umask, and tightens a folder that earlier versions left open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Each case starts the real game program once through the shell, then walks the data directory it
// left and checks the permission bits of the folder and of what lies in it. SetUp gives every case
// its own empty root, named after the case, so what exists before the start is decided by the case
// alone.
struct PrivateCase {
  const char* name;
  bool viaFlag;       // --data-dir; else the default folder under $XDG_DATA_HOME
  bool folderExists;  // made beforehand with 0755, as earlier versions did
};

class PrivateFilesTest : public ::testing::TestWithParam<PrivateCase> {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("vaylo-private-" + std::string(GetParam().name));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_P(PrivateFilesTest, FoldersAre0700AndFiles0600) {
  const PrivateCase& c = GetParam();
  const fs::path data = c.viaFlag ? root / "given" / "data" : root / "xdg" / "vaylo";
  if (c.folderExists) {
    fs::create_directories(data);
    // Permissions are set outright here because the mode create_directories gives depends on the
    // umask of the test process.
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  // With umask 022, folders and files made with the usual modes would come out as 0755 and 0644,
  // so the modes expected below show that the program narrows them itself. XDG_DATA_HOME points
  // under root in every case, and err.txt lies outside the data folder, so the walk never meets
  // it.
  const std::string cmd = "umask 022; SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen XDG_DATA_HOME=" +
                          (root / "xdg").string() + " " + gametest::GameBinaryPath() + " --headless --frames 5" +
                          (c.viaFlag ? " --data-dir " + data.string() : std::string()) + " >/dev/null 2>" +
                          (root / "err.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::map<std::string, unsigned> modes{{".", 0}};
  struct stat st{};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  modes["."] = st.st_mode & 0777;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    modes[fs::relative(e.path(), data).string()] = st.st_mode & 0777;
  }
  // Without this list, a start that wrote nothing would pass, since the mode check covers only
  // what was found.
  for (const char* must : {".", "prefs.json", "install.key", "analytics.jsonl", "services"})
    EXPECT_TRUE(modes.count(must)) << must << " was not made";
  for (const auto& [name, mode] : modes) {
    const bool folder = fs::is_directory(data / name);
    EXPECT_EQ(mode, folder ? 0700u : 0600u) << name << " is " << std::oct << mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, PrivateFilesTest,
                         ::testing::Values(PrivateCase{"NewFolderByFlag", true, false},
                                           PrivateCase{"NewDefaultFolder", false, false},
                                           PrivateCase{"OpenDefaultFolderOfAnEarlierVersion", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
