// Fuzz target: what the server's verifier does with a submitted replay (the file read
// within its frame limit, the frame times, the build check, the run played again and the
// campaign level checked). It must answer one line of one verdict for any bytes, never
// crash or hang.
//
// The input is not a bare file: mutated files would nearly all end at the checksum or in
// the compressed payload. It is
//   one byte of flags, a 16-bit little-endian length L, L bytes of the file's front (the
//   format version, header and result, as in a file after its magic), and the payload
//   uncompressed;
// the target compresses the payload and seals the file. Flag 1: the verifier plays the
// build the header names (so the run is played, whatever version and content digest it
// claims); without it, this build's real one (mostly unverifiable). Flag 2: the bytes
// after the flags are the whole file as it is, for the outer layer.
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "replay/build_info.h"
#include "replay/format.h"
#include "verify/verification.h"

namespace {

const std::string& Assets() {
  static const std::string dir = std::string(VAYLO_SOURCE_DIR) + "/assets";
  return dir;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string Seal(std::string_view front, std::string_view raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(n, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 1);
  packed.resize(n);
  std::string file(replay::kMagic, sizeof replay::kMagic);
  file.append(front);
  PutU32(file, static_cast<std::uint32_t>(raw.size()));
  PutU32(file, static_cast<std::uint32_t>(packed.size()));
  file += packed;
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size()));
  PutU32(file, static_cast<std::uint32_t>(crc));
  return file;
}

}  // namespace

VAYLO_FUZZ_TARGET(verify_replay) {
  if (size < 3) return 0;
  static const replay::BuildInfo real = replay::CurrentBuild(Assets());
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string file;
  if (flags & 2) {
    file = std::string(rest);
  } else {
    const auto byte = [&rest](std::size_t i) { return static_cast<std::size_t>(static_cast<std::uint8_t>(rest[i])); };
    const std::size_t frontSize = byte(0) | byte(1) << 8;
    if (frontSize > rest.size() - 2) return 0;
    file = Seal(rest.substr(2, frontSize), rest.substr(2 + frontSize));
  }
  replay::BuildInfo build = real;
  if (flags & 1) {
    replay::Header h;
    replay::Result r;
    if (replay::DecodeSummary(file, h, r).empty()) build = {h.gameVersion, h.contentDigest};
  }
  // A small limit keeps each input quick (a few thousand frames played at most); inputs
  // of more frames try the refusal instead.
  verify::Limits limits;
  limits.maxFrames = 4000;
  const verify::Outcome out = verify::CheckReplayBytes(file, Assets(), build, limits);
  // The server reads the verdict from the line's first word and keeps the rest as the
  // reason: one line, and the word that goes with the verdict.
  const std::string word = std::string(verify::VerdictWord(out.verdict)) + " ";
  if (out.line.rfind(word, 0) != 0 || out.line.find('\n') != std::string::npos) std::abort();
  return 0;
}
