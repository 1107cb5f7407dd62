// The outbox of replays for the verifier: one file a replay, named by when it was kept.
#include "leaderboard/replay_outbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/local/pref_file.h"
#include "replay/format.h"

namespace leaderboard {

namespace fs = std::filesystem;

// The folder need not exist yet: Add makes it, and until then Waiting returns an empty list.
ReplayOutbox::ReplayOutbox(const fs::path& dataDir) : dir_(dataDir / "replays" / "outbox") {
  eng::prefs_file::RemoveStaleTemporaries(dir_);
}

// The new file is written before older ones are dropped, so a failed write costs no replay already
// waiting.
std::string ReplayOutbox::Add(const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return "cannot make " + dir_.string() + ": " + ec.message();
  // Names sort by age: milliseconds, then a serial for two in one millisecond.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  char name[64];
  // Zero padding to a fixed width makes text order equal age order: 1700000000000 ms with serial 0
  // gives "001700000000000-0000.vrep".
  std::snprintf(name, sizeof name, "%015lld-%04u.vrep", static_cast<long long>(ms), serial_++ % 10000);
  std::string error;
  if (!eng::prefs_file::WriteAtomically(dir_ / name, bytes, error)) return "cannot keep a replay to send: " + error;
  std::vector<fs::path> waiting = Waiting();
  // With eight waiting, a ninth makes the size 9 and the front, the oldest, goes. The local list
  // shrinks even if the deletion fails, so the loop ends.
  while (waiting.size() > kMaxWaiting) {
    Remove(waiting.front());
    waiting.erase(waiting.begin());
  }
  return "";
}

std::vector<fs::path> ReplayOutbox::Waiting() const {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".vrep" && it->is_regular_file(ec)) out.push_back(it->path());
  // Directory iteration has no promised order; Add's trimming relies on the oldest being first.
  std::sort(out.begin(), out.end());
  return out;
}

bool ReplayOutbox::Read(const fs::path& file, std::string& bytes) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // Checked before reading, so an oversized file is never loaded into memory.
  if (ec || size > replay::kMaxFileBytes) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Errors are dropped; a file that could not be deleted turns up in Waiting again.
void ReplayOutbox::Remove(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Plain char may be signed: without the cast, bytes from 0x80 up would sign-extend over their
  // neighbours' bits.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // Adding to i, not subtracting from the unsigned size, keeps inputs under two bytes from
  // wrapping round.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left: "M" (77) gives indices 19 and 16, so "TQ==". Two left: "Ma" gives "TWE=". With
  // none left, neither branch runs.
  if (i + 1 == bytes.size()) {
    const unsigned v = b(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (b(i) << 16) | (b(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace leaderboard
