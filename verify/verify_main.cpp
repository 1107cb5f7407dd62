// vaylo-verify: the server's verifier. Reads one replay file on standard input, plays it
// headless with the game's own code and prints one line saying what it found; the exit
// code says the same (0 verified, 1 mismatch, 2 invalid, 3 unverifiable, 4 its own error).
// `--build-info` prints the game version and content digest it can verify instead.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/asset_dir.h"
#include "replay/build_info.h"
#include "replay/format.h"
#include "verify/verification.h"

namespace {

constexpr int kOwnError = 4;

int Usage() {
  std::cerr << "usage: vaylo-verify [--assets DIR] [--max-frames N] [--max-bytes N] < FILE.vrep\n"
               "       vaylo-verify [--assets DIR] --build-info\n";
  return kOwnError;
}

bool ParseCount(const char* text, unsigned long long max, unsigned long long& out) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && out >= 1 && out <= max;
}

std::string Hex(const std::array<std::uint8_t, 32>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string assets;
  verify::Limits limits;
  unsigned long long maxBytes = replay::kMaxFileBytes;
  bool buildInfo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    if (a == "--assets" && next) {
      assets = argv[++i];
    } else if (a == "--max-frames" && ParseCount(next, replay::kMaxFrames, n)) {
      limits.maxFrames = static_cast<std::uint32_t>(n);
      ++i;
    } else if (a == "--max-bytes" && ParseCount(next, replay::kMaxFileBytes, n)) {
      maxBytes = n;
      ++i;
    } else if (a == "--build-info") {
      buildInfo = true;
    } else {
      return Usage();
    }
  }
  // The content of the verifier's own build (shipped beside it in the server's package):
  // a game of another version installed on the same machine would make every replay of
  // this version a mismatch.
  if (assets.empty()) assets = app::FindAssetsDir("vaylo-server/content");
  if (assets.empty() || !app::HoldsAssets(assets)) {
    std::printf("error cannot find the game's content; pass --assets DIR\n");
    return kOwnError;
  }
  std::string why;
  replay::BuildInfo build{replay::GameVersion(), replay::ContentDigest(assets, &why)};
  if (!why.empty()) {
    std::printf("error cannot read the game's content: %s\n", why.c_str());
    return kOwnError;
  }
  if (buildInfo) {
    std::printf("%s %s\n", build.gameVersion.c_str(), Hex(build.contentDigest).c_str());
    return 0;
  }

  // One byte past the bound is enough to know the file is too large: the rest is never read.
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::printf("error cannot read standard input: %s\n", std::strerror(errno));
      return kOwnError;
    }
    if (got == 0) break;
    bytes.append(buf, static_cast<std::size_t>(got));
    if (bytes.size() > maxBytes) {
      std::printf("invalid the file is larger than %llu bytes\n", maxBytes);
      return verify::ExitCode(verify::Verdict::Invalid);
    }
  }
  const verify::Outcome out = verify::CheckReplayBytes(bytes, assets, build, limits);
  std::printf("%s\n", out.line.c_str());
  return verify::ExitCode(out.verdict);
}
