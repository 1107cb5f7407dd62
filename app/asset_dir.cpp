// Finding the content folder: installed packages first, the source tree last, so an
// installed game never reads a checkout that happens to be on the same machine.
#include "app/asset_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace app {

namespace fs = std::filesystem;

bool HoldsAssets(const std::string& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(fs::path(dir) / "settings.json", ec) &&
         fs::is_directory(fs::path(dir) / "scene", ec);
}

std::string FindAssetsDir(const std::string& shareName) {
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("VAYLO_ASSETS_DIR"); env && *env) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back((exe.parent_path().parent_path() / "share" / shareName).string());
#ifdef VAYLO_INSTALL_SHAREDIR
  candidates.push_back(std::string(VAYLO_INSTALL_SHAREDIR) + "/" + shareName);
#endif
#ifdef VAYLO_SOURCE_DIR
  candidates.push_back(std::string(VAYLO_SOURCE_DIR) + "/assets");
#endif
  for (const std::string& dir : candidates)
    if (HoldsAssets(dir)) return dir;
  return "";
}

}  // namespace app
