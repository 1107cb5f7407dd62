// What a recording must match to be played by this build: the game's version and a
// digest of its scene content (both change how a run plays).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace replay {

struct BuildInfo {
  std::string gameVersion;
  std::array<std::uint8_t, 32> contentDigest{};
};

// This build's version ("0.1.0").
const char* GameVersion();
// SHA-256 over the names and bytes of every file under assetsDir/scene, in name order.
// Empty digest (all zero) with `error` set when the folder cannot be read.
std::array<std::uint8_t, 32> ContentDigest(const std::string& assetsDir, std::string* error = nullptr);
// Both for this build and content.
BuildInfo CurrentBuild(const std::string& assetsDir);

}  // namespace replay
