// The version and content digest a recording is checked against.
#include "replay/build_info.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_read.h"

#ifndef VAYLO_VERSION
// A value set by the build wins over this fallback, which serves a build that defines none.
#define VAYLO_VERSION "0.0.0"
#endif

namespace replay {

const char* GameVersion() { return VAYLO_VERSION; }

std::array<std::uint8_t, 32> ContentDigest(const std::string& assetsDir, std::string* error) {
  namespace fs = std::filesystem;
  std::array<std::uint8_t, 32> out{};
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path root = fs::path(assetsDir) / "scene";
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // A folder without files counts as a failure too.
  if (ec || files.empty()) {
    if (error) *error = "cannot read the content folder " + root.string();
    return out;
  }
  // Directory iteration has no fixed order, so without the sort the same content could give
  // different digests.
  std::sort(files.begin(), files.end());
  sha256_ctx ctx;
  sha256_init(&ctx);
  auto update = [&ctx](const void* data, std::size_t size) {
    sha256_update(&ctx, size, static_cast<const std::uint8_t*>(data));
  };
  for (const fs::path& f : files) {
    // The path is taken relative to the scene folder and written with forward slashes, so the
    // place where the assets are installed does not change the digest.
    const std::string name = fs::relative(f, root, ec).generic_string();
    update(name.data(), name.size() + 1);  // with its terminating zero
    std::string bytes;
    if (!eng::ReadWholeFile(f.string(), bytes) && error) *error = "cannot read the content file " + f.string();
    // The length goes in before the bytes and fixes where a file ends, so bytes moved from the end
    // of one file to the start of the next name change what is hashed.
    const std::uint64_t n = bytes.size();
    update(&n, sizeof n);
    update(bytes.data(), bytes.size());
  }
  sha256_digest(&ctx, out.size(), out.data());
  return out;
}

BuildInfo CurrentBuild(const std::string& assetsDir) {
  BuildInfo b;
  b.gameVersion = GameVersion();
  b.contentDigest = ContentDigest(assetsDir);
  return b;
}

}  // namespace replay
