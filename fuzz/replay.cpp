// The corpus replay of the ordinary build: runs every file under the folders given
// through every fuzz target, so inputs that once crashed a target stay harmless. Prints
// how many inputs each target took and exits non-zero when none was found.
//
// With `--mutate TARGET` it runs a short, bounded fuzzing pass instead, where no
// libFuzzer is at hand (the ordinary build, CI): the files of the folder named TARGET
// changed by a few random edits each (bits, bytes, boundary numbers, cut, copied and
// spliced ranges), `--runs N` of them or for `--seconds S`, whichever ends first, from a
// fixed `--seed` (so a finding comes back with the same seed). Each input is written to
// `--last FILE` before it runs: a crash leaves it there.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace fuzz {

namespace {
std::map<std::string, TargetFn>& Targets() {
  static std::map<std::string, TargetFn> targets;
  return targets;
}
}  // namespace

bool RegisterTarget(const char* name, TargetFn fn) {
  Targets()[name] = fn;
  return true;
}

}  // namespace fuzz

namespace {

// xorshift64*: the same edits on every machine for one seed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed ? seed : 1) {}
  std::uint64_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t s_;
};

// Values at the edges of what parsers check: zero, one, signs, the largest counts, and
// the floats that are not numbers, infinite or huge.
constexpr std::uint32_t kBoundary[] = {0,          1,          0x7F,       0x80,       0xFF,       0x7FFF,
                                       0xFFFF,     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7F800000, 0xFF800000,
                                       0x7FC00000, 0x7F7FFFFF, 0x00000001, 0x3F800000, 0xBF800000, 0x501502F9,
                                       0x3C088889, 0x3A000000};

void Edit(std::string& b, Rng& rng, const std::vector<std::string>& others) {
  switch (rng.Below(b.empty() ? 1 : 7)) {
    case 0: {  // a few random bytes put in
      const std::size_t at = rng.Below(b.size() + 1);
      std::string add(1 + rng.Below(8), '\0');
      for (char& c : add) c = static_cast<char>(rng.Next());
      b.insert(at, add);
      break;
    }
    case 1:
      b[rng.Below(b.size())] ^= static_cast<char>(1u << rng.Below(8));
      break;
    case 2:
      b[rng.Below(b.size())] = static_cast<char>(rng.Next());
      break;
    case 3: {  // a boundary number over four bytes
      const std::uint32_t v = kBoundary[rng.Below(std::size(kBoundary))];
      const std::size_t at = rng.Below(b.size());
      for (std::size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<char>(v >> (8 * i));
      break;
    }
    case 4: {  // a range cut out
      const std::size_t at = rng.Below(b.size());
      b.erase(at, 1 + rng.Below(std::min<std::size_t>(b.size() - at, 64)));
      break;
    }
    case 5: {  // a range copied elsewhere
      const std::size_t from = rng.Below(b.size());
      const std::string piece = b.substr(from, 1 + rng.Below(64));
      b.insert(rng.Below(b.size() + 1), piece);
      break;
    }
    default: {  // the tail of another input
      const std::string& o = others[rng.Below(others.size())];
      b = b.substr(0, rng.Below(b.size() + 1)) + o.substr(rng.Below(o.size() + 1));
      break;
    }
  }
}

int Mutate(const std::string& target, const std::vector<std::string>& inputs, long runs, double seconds,
           std::uint64_t seed, const std::string& last) {
  const auto it = fuzz::Targets().find(target);
  if (it == fuzz::Targets().end() || inputs.empty()) {
    std::fprintf(stderr, "fuzz_replay: no target %s or no inputs for it\n", target.c_str());
    return 1;
  }
  Rng rng(seed);
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (; done < runs; ++done) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) break;
    std::string input = inputs[rng.Below(inputs.size())];
    for (std::size_t n = 1 + rng.Below(4); n > 0; --n) Edit(input, rng, inputs);
    if (!last.empty()) std::ofstream(last, std::ios::binary | std::ios::trunc) << input;
    it->second(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-14s %ld edited inputs from %zu in %.2f s (seed %llu)\n", target.c_str(), done, inputs.size(), s,
              static_cast<unsigned long long>(seed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::string mutate, last;
  long runs = 1000;
  double seconds = 10;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && (a == "--mutate" || a == "--runs" || a == "--seconds" || a == "--seed" || a == "--last")) {
      const char* v = argv[++i];
      if (a == "--mutate") mutate = v;
      else if (a == "--runs") runs = std::atol(v);
      else if (a == "--seconds") seconds = std::atof(v);
      else if (a == "--seed") seed = std::strtoull(v, nullptr, 10);
      else last = v;
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty() || fuzz::Targets().empty()) {
    std::fprintf(stderr, "fuzz_replay: no inputs or no targets\n");
    return 1;
  }
  std::vector<std::string> inputs;
  for (const fs::path& f : files) {
    // A bounded pass edits only its own target's corpus (the folder of its name).
    if (!mutate.empty() && f.parent_path().filename() != mutate) continue;
    std::ifstream in(f, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!mutate.empty()) return Mutate(mutate, inputs, runs, seconds, seed, last);
  for (const auto& [name, fn] : fuzz::Targets()) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& input : inputs) fn(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-14s %zu inputs in %.2f s\n", name.c_str(), inputs.size(), s);
  }
  return 0;
}
