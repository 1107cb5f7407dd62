// Fuzz target: preference files whose entries come from the input, signed with a test
// key so that the decoder's work past the signature check is reached. The first byte
// chooses the form: 0 takes the rest as the JSON entries list, 1 builds typed entries
// from the bytes and checks that they survive a write and a read exactly.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/local/pref_file.h"

namespace {

using namespace eng::prefs_file;

const std::string& TestKey() {
  static const std::string key(kKeySize, 't');
  return key;
}

// Typed entries from bytes: a type byte, a name length, the name, then the value.
Entries EntriesOf(const std::uint8_t* data, std::size_t size) {
  Entries out;
  std::size_t i = 0;
  auto take = [&](std::size_t n) {
    std::string s(reinterpret_cast<const char*>(data + i), std::min(n, size - i));
    i += s.size();
    return s;
  };
  while (i + 2 <= size) {
    const std::uint8_t type = data[i++] % 4;
    const std::string name = take(data[i++] % 16);
    if (type == 0) {
      int v = 0;
      const std::string b = take(sizeof v);
      std::memcpy(&v, b.data(), b.size());
      out[name] = v;
    } else if (type == 1) {
      float v = 0;
      const std::string b = take(sizeof v);
      std::memcpy(&v, b.data(), b.size());
      out[name] = v;
    } else if (type == 2) {
      out[name] = take(i < size ? data[i++] % 64 : 0);
    } else {
      out[name] = i < size && (data[i++] & 1);
    }
  }
  return out;
}

bool SameBits(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a)) {
    const float fb = std::get<float>(b);
    // A NaN comes back as a NaN; its payload bits carry nothing.
    if (std::isnan(*fa)) return std::isnan(fb);
    return std::memcmp(fa, &fb, sizeof fb) == 0;
  }
  return a == b;
}

}  // namespace

VAYLO_FUZZ_TARGET(prefs_signed) {
  if (size == 0) return 0;
  Entries decoded;
  std::string problem;
  if (data[0] % 2 == 0) {
    const std::string entries(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string file = SignedFileForTests(kCurrentVersion, entries, TestKey());
    if (file.empty()) return 0;
    (void)Decode(file, TestKey(), decoded, problem);
    return 0;
  }
  const Entries entries = EntriesOf(data + 1, size - 1);
  if (Decode(Encode(entries, TestKey()), TestKey(), decoded, problem) != FileStatus::Ok) std::abort();
  if (decoded.size() != entries.size()) std::abort();
  for (const auto& [name, value] : entries) {
    auto it = decoded.find(name);
    if (it == decoded.end() || !SameBits(it->second, value)) std::abort();
  }
  return 0;
}
