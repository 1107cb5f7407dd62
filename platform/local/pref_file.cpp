// The signed preference file: canonical text, HMAC-SHA256 signature, installation key
// file and atomic replacement.
#include "platform/local/pref_file.h"

#include <fcntl.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

namespace eng::prefs_file {

namespace {

using nlohmann::json;

// Written as the "format" member and also part of the signed text, so changing it makes existing
// files unrecognisable to Decode.
constexpr const char* kFormat = "vaylo-prefs";
// The file is an object whose "entries" list holds flat objects of scalars: nothing in
// an honest file nests deeper than this.
constexpr int kMaxDepth = 3;
// The members an entry may have.
constexpr const char* kEntryMembers[] = {"key", "keyHex", "type", "value", "valueHex"};

// High half of the byte first: 0x3f gives "3f". The digits are lower case, the only case Unhex
// accepts.
std::string Hex(const unsigned char* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }

// Reverses Hex: "4a" gives 4 * 16 + 10 = 74. Odd lengths and upper-case digits are refused. After
// a failure the output may hold the bytes decoded so far, so callers must drop it.
bool Unhex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Must come directly after the failing call, before another call can overwrite errno.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Keys and strings that are not valid UTF-8 cannot be JSON text; they are kept as hex.
// Well-formed UTF-8 as the JSON library's writer takes it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool IsJsonText(const std::string& s) {
  // Read as unsigned, because with a signed char the bytes from 0x80 up would be negative and fail
  // every range test below.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p++;
    if (c < 0x80) continue;
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // The lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      // Only the second byte needs a narrower range: E0 80 would start an overlong form, ED A0 a
      // surrogate, and F4 90 a value past U+10FFFF.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The length test comes first so that a sequence cut off at the end of the string is refused
    // before its missing bytes are read.
    if (end - p < more || *p < lo || *p > hi) return false;
    ++p;
    for (int i = 1; i < more; ++i, ++p)
      if (*p < 0x80 || *p > 0xBF) return false;
  }
  return true;
}

// Writes exactly one of two members: a key holding the single byte 0xFF becomes "keyHex": "ff",
// while valid text goes under the plain name.
void PutText(json& j, const char* name, const std::string& s) {
  if (IsJsonText(s)) {
    j[name] = s;
  } else {
    j[std::string(name) + "Hex"] = Hex(s);
  }
}

// The plain member takes precedence. If it is present but not a string the result is false,
// without trying the hex form.
bool GetText(const json& j, const char* name, std::string& out) {
  auto it = j.find(name);
  if (it != j.end()) {
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  }
  it = j.find(std::string(name) + "Hex");
  return it != j.end() && it->is_string() && Unhex(it->get<std::string>(), out);
}

// Called without a precision, to_chars gives the shortest text that reads back as the same float,
// such as "0.1", independent of the locale. It can also express infinity and NaN, which JSON
// numbers cannot.
std::string FloatText(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

bool ParseFloat(const std::string& s, float& out) {
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole string must be consumed, so "1.5x" is refused, as is a value out of range for a
  // float.
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

std::string KeyId(const std::string& key) {
  // A fingerprint of the key (not the key): tells another installation's file apart
  // from an edited one.
  std::string data = std::string("vaylo-prefs-key-id\n") + key;
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::uint8_t md[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof md, md);
  // Only the first 8 of the digest's 32 bytes are kept, giving 16 hex digits.
  return Hex(md, 8);
}

// What the signature covers: the format, the version the file names (version 1 files
// could only ever name 1), the key fingerprint and the entries.
std::string SignedText(long long version, const std::string& keyId, const json& entries) {
  // The entries are dumped afresh in compact form with sorted member names, so spacing and member
  // order in the file do not affect the signature. The order of the entries in the list does.
  return std::string(kFormat) + "\n" + std::to_string(version) + "\n" + keyId + "\n" + entries.dump();
}

// How deep brackets nest in a JSON text, stopping early once past `limit`. Counted on
// the raw text, before any parsing, so a hostile file costs no recursion anywhere.
int NestingDepth(const std::string& text, int limit) {
  // Brackets inside strings do not count, and an escaped quote does not end a string. The text
  // [[1],[2]] gives 2.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Returning at limit + 1 is enough for callers, which only compare the result with a limit.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// An entry of the list is an object of scalars with known members only.
bool IsFlatEntry(const json& e) {
  // Any nested object or array, or any unknown member name, disqualifies the entry. Whether the
  // members fit together is left to DecodeEntry.
  if (!e.is_object()) return false;
  for (auto it = e.begin(); it != e.end(); ++it) {
    if (it->is_structured()) return false;
    if (std::find(std::begin(kEntryMembers), std::end(kEntryMembers), it.key()) == std::end(kEntryMembers)) return false;
  }
  return true;
}

// The result is 64 lower-case hex digits, the form in which DecodeChecked compares it.
std::string Sign(const std::string& key, const std::string& text) {
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
  hmac_sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t md[SHA256_DIGEST_SIZE];
  hmac_sha256_digest(&ctx, sizeof md, md);
  return Hex(md, sizeof md);
}

json EncodeEntries(const Entries& entries) {
  json list = json::array();
  for (const auto& [name, value] : entries) {
    json e = json::object();
    PutText(e, "key", name);
    if (const int* i = std::get_if<int>(&value)) {
      e["type"] = "int";
      e["value"] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      e["type"] = "float";
      e["value"] = FloatText(*f);
    } else if (const std::string* s = std::get_if<std::string>(&value)) {
      e["type"] = "string";
      PutText(e, "value", *s);
    } else {
      e["type"] = "bool";
      // A further variant alternative without its own branch above would end up here, and std::get
      // would throw.
      e["value"] = std::get<bool>(value);
    }
    list.push_back(std::move(e));
  }
  return list;
}

// Adds one entry to the output. If a name occurs twice in the list, the later value replaces the
// earlier one.
bool DecodeEntry(const json& e, Entries& out) {
  if (!e.is_object()) return false;
  std::string name;
  if (!GetText(e, "key", name)) return false;
  auto type = e.find("type");
  if (type == e.end() || !type->is_string()) return false;
  const std::string t = type->get<std::string>();
  auto value = e.find("value");
  // Strings are handled before the test for a missing "value", because theirs may be stored under
  // "valueHex" instead.
  if (t == "string") {
    std::string s;
    if (!GetText(e, "value", s)) return false;
    out[name] = std::move(s);
    return true;
  }
  if (value == e.end()) return false;
  if (t == "int") {
    if (!value->is_number_integer()) return false;
    // Large unsigned numbers must be caught before the conversion below: 18446744073709551615 read
    // as a long long would become -1 and pass the range test.
    if (value->is_number_unsigned() && value->get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX))
      return false;
    long long v = value->get<long long>();
    if (v < INT_MIN || v > INT_MAX) return false;
    out[name] = static_cast<int>(v);
  } else if (t == "float") {
    float f = 0;
    // Floats are accepted only as text, the way EncodeEntries writes them; a JSON number is
    // refused.
    if (!value->is_string() || !ParseFloat(value->get<std::string>(), f)) return false;
    out[name] = f;
  } else if (t == "bool") {
    if (!value->is_boolean()) return false;
    out[name] = value->get<bool>();
  } else {
    return false;
  }
  return true;
}

// A rename or new link is sure to survive a power loss only once its folder is synced too. An
// empty path means the file name had no folder part, hence ".".
bool FsyncDir(const std::filesystem::path& dir, std::string& error) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = Errno("open folder");
    return false;
  }
  bool ok = ::fsync(fd) == 0;
  if (!ok) error = Errno("fsync folder");
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& text, std::string& error) {
  std::size_t done = 0;
  while (done < text.size()) {
    // One write may take only part of the text, so the loop goes on from the bytes already written
    // and retries when a signal interrupts it.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno("write");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Syncing here, before callers rename or link the file, keeps the final name from appearing
  // ahead of its contents after a crash.
  if (::fsync(fd) != 0) {
    error = Errno("fsync");
    return false;
  }
  return true;
}

}  // namespace

std::string Encode(const Entries& entries, const std::string& key) {
  const std::string keyId = KeyId(key);
  json list = EncodeEntries(entries);
  json file = json::object();
  file["format"] = kFormat;
  file["version"] = kCurrentVersion;
  file["keyId"] = keyId;
  // The signature must be computed before the next step moves the list away. The indentation added
  // by the final dump is not covered by it.
  file["signature"] = Sign(key, SignedText(kCurrentVersion, keyId, list));
  file["entries"] = std::move(list);
  return file.dump(1) + "\n";
}

namespace {

// Checks run from the outside in: nesting, JSON, format and version, shape, key, signature, and
// only then the values. The first failure sets both the status and the message.
FileStatus DecodeChecked(const std::string& text, const std::string& key, Entries& out, std::string& problem) {
  if (text.empty()) {
    problem = "the preference file is empty";
    return FileStatus::Corrupt;
  }
  // The shape is checked before any recursive work (parsing, signing).
  if (NestingDepth(text, kMaxDepth) > kMaxDepth) {
    problem = "the preference file is not a preference file (nested too deeply)";
    return FileStatus::Corrupt;
  }
  json file;
  try {
    file = json::parse(text);
  } catch (const json::parse_error& e) {
    // A parse error positioned at or past the end means that the input ran out, which tells a
    // cut-off file from a garbled one.
    problem = e.byte >= text.size() ? "the preference file is truncated"
                                    : "the preference file is not JSON (" + std::string(e.what()) + ")";
    return FileStatus::Corrupt;
  } catch (const json::exception& e) {
    // Reached by errors other than syntax, such as a number too large for a double.
    problem = "the preference file is not a preference file (" + std::string(e.what()) + ")";
    return FileStatus::Corrupt;
  }
  // Gives null both for a missing member and for a root that is not an object. The pointers lead
  // into the parsed file, which must stay unmodified while they are used.
  auto member = [&](const char* name) -> const json* {
    if (!file.is_object()) return nullptr;
    auto it = file.find(name);
    return it == file.end() ? nullptr : &*it;
  };
  const json* format = member("format");
  const json* version = member("version");
  if (!format || !format->is_string() || format->get<std::string>() != kFormat || !version ||
      !version->is_number_integer()) {
    problem = "the preference file is not a preference file";
    return FileStatus::Corrupt;
  }
  // Unsigned values are compared as unsigned, since one beyond the long long range would turn
  // negative and look like an old version. This comes before the other members are examined, so a
  // newer file is reported as Newer even if those have changed shape.
  if (version->is_number_unsigned() ? version->get<unsigned long long>() > static_cast<unsigned long long>(kCurrentVersion)
                                    : version->get<long long>() > kCurrentVersion) {
    problem = "the preference file is of format version " + version->dump() + ", newer than this game reads (" +
              std::to_string(kCurrentVersion) + ")";
    return FileStatus::Newer;
  }
  const long long v = version->get<long long>();
  if (v < 1) {
    problem = "the preference file names an unknown format version " + version->dump();
    return FileStatus::Corrupt;
  }
  const json* keyId = member("keyId");
  const json* signature = member("signature");
  const json* entries = member("entries");
  if (!keyId || !keyId->is_string() || !signature || !signature->is_string() || !entries || !entries->is_array()) {
    problem = "the preference file is malformed (keyId, signature or entries)";
    return FileStatus::Corrupt;
  }
  // Done before signing, so the dump inside SignedText only ever walks flat entries.
  for (std::size_t i = 0; i < entries->size(); ++i) {
    if (!IsFlatEntry((*entries)[i])) {
      problem = "the preference file is malformed (entry " + std::to_string(i) + ")";
      return FileStatus::Corrupt;
    }
  }
  // Tested before the signature so that a file from another installation gets its own message;
  // both cases are Tampered.
  if (keyId->get<std::string>() != KeyId(key)) {
    problem = "the preference file was signed with another installation's key";
    return FileStatus::Tampered;
  }
  // Signed with the version the file names rather than the current one, so an older supported
  // version still verifies.
  const std::string expected = Sign(key, SignedText(v, keyId->get<std::string>(), *entries));
  const std::string& given = signature->get_ref<const std::string&>();
  // The sizes must match first because memeql_sec compares a single given length. It takes the
  // same time wherever the texts differ.
  if (given.size() != expected.size() || !memeql_sec(given.data(), expected.data(), given.size())) {
    problem = "the preference file failed its signature check (edited outside the game)";
    return FileStatus::Tampered;
  }
  // Values are decoded only once the signature has matched. A bad entry discards those before it,
  // so no partial set is returned.
  for (std::size_t i = 0; i < entries->size(); ++i) {
    if (!DecodeEntry((*entries)[i], out)) {
      out.clear();
      problem = "the preference file is malformed (entry " + std::to_string(i) + ")";
      return FileStatus::Corrupt;
    }
  }
  return FileStatus::Ok;
}

}  // namespace

// The output holds entries only when the status is Ok; it is emptied on entry and again on each
// failure.
FileStatus Decode(const std::string& text, const std::string& key, Entries& out, std::string& problem) {
  out.clear();
  try {
    FileStatus status = DecodeChecked(text, key, out, problem);
    if (status != FileStatus::Ok) out.clear();
    return status;
  } catch (const std::exception& e) {
    // Whatever else the JSON library or the allocator throws is a file it cannot read.
    out.clear();
    problem = std::string("the preference file is unreadable (") + e.what() + ")";
    return FileStatus::Corrupt;
  }
}

std::string SignedFileForTests(int version, const std::string& entriesJson, const std::string& key) {
  // One level less than Decode allows, because the list is wrapped in the file object below: a
  // list of flat objects has depth 2 and ends up at 3. Text that is too deep or not JSON gives "".
  if (NestingDepth(entriesJson, kMaxDepth) > kMaxDepth - 1) return "";
  json entries = json::parse(entriesJson, nullptr, false);
  if (entries.is_discarded()) return "";
  const std::string keyId = KeyId(key);
  json file = json::object();
  file["format"] = kFormat;
  file["version"] = version;
  file["keyId"] = keyId;
  file["signature"] = Sign(key, SignedText(version, keyId, entries));
  file["entries"] = std::move(entries);
  return file.dump(1) + "\n";
}

// The key is assigned only on Ok. A missing file returns without a message, while the other
// failures describe themselves in problem.
KeyStatus ReadKey(const std::filesystem::path& path, std::string& key, std::string& problem) {
  // Non-blocking, so that a pipe put in its place cannot hang the game.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return KeyStatus::Missing;
    problem = "cannot read the installation key " + path.string() + ": " + std::strerror(errno);
    return KeyStatus::Unreadable;
  }
  struct stat st{};
  // The open descriptor is examined rather than the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "cannot read the installation key " + path.string() + ": not a regular file";
    ::close(fd);
    return KeyStatus::Unreadable;
  }
  // The extra byte exposes a file that is too long: it yields kKeySize + 1 bytes, which fails the
  // size test just as a short one does.
  char buf[kKeySize + 1];
  std::size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read the installation key " + path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return KeyStatus::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != kKeySize) {
    problem = "the installation key " + path.string() + " is damaged (wrong size)";
    return KeyStatus::Corrupt;
  }
  key.assign(buf, kKeySize);
  return KeyStatus::Ok;
}

// Returns an empty string on failure, which cannot be mistaken for a key of kKeySize bytes.
std::string RandomKey() {
  unsigned char bytes[kKeySize];
  // The kernel's generator, waiting (at boot only) until it is seeded.
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

bool CreateKey(const std::filesystem::path& path, bool replace, std::string& key, std::string& error) {
  std::string text = RandomKey();
  if (text.empty()) {
    error = "no random source for the installation key";
    return false;
  }
  // The key is complete on disk before it gets its name, so a process killed here
  // leaves either no key or a whole one.
  std::filesystem::path tmp = path;
  tmp += ".tmp." + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  // O_EXCL insists on a newly created file, so the 0600 mode applies from the start; the unlink
  // above clears a leftover of the same name.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = Errno("create key");
    return false;
  }
  bool ok = WriteAll(fd, text, error);
  ::close(fd);
  if (ok) {
    // A rename replaces an existing key, while link fails if the name is taken. Without replace,
    // two processes starting together therefore cannot overwrite each other's key.
    if (replace) {
      ok = ::rename(tmp.c_str(), path.c_str()) == 0;
      if (!ok) error = Errno("rename key");
    } else if (::link(tmp.c_str(), path.c_str()) != 0) {
      if (errno == EEXIST) {
        ::unlink(tmp.c_str());
        std::string problem;
        // Another process created the key first, so its key is adopted and the one generated here
        // is dropped.
        if (ReadKey(path, key, problem) == KeyStatus::Ok) return true;
        error = problem;
        return false;
      }
      error = Errno("link key");
      ok = false;
    }
  }
  ::unlink(tmp.c_str());
  // After a link the temporary was just a second name for the key's file, so removing it left the
  // key in place; after a rename there was nothing to remove.
  if (!ok) return false;
  if (!FsyncDir(path.parent_path(), error)) return false;
  key = std::move(text);
  return true;
}

bool WriteAtomically(const std::filesystem::path& path, const std::string& text, std::string& error) {
  std::filesystem::path tmp = path;
  // Kept in the same folder because rename cannot cross file systems. RemoveStaleTemporaries
  // relies on the process number to tell whether the writer still runs.
  tmp += ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = Errno("create temporary file");
    return false;
  }
  bool ok = WriteAll(fd, text, error);
  // Closing can report a write error that was held back. An error recorded earlier is kept in
  // preference to this one.
  if (::close(fd) != 0 && ok) {
    error = Errno("close");
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    error = Errno("rename");
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // If only this last step fails, the result is false although the new text already stands under
  // its final name.
  return FsyncDir(path.parent_path(), error);
}

// Removes files named "<name>.tmp" or "<name>.tmp.<pid>" for the given names, or for any name when
// the list is empty.
void RemoveStaleTemporaries(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0) continue;
    if (!names.empty() && std::find(names.begin(), names.end(), name.substr(0, at)) == names.end()) continue;
    // For "prefs.json.tmp.4321" the mark is at 10, the name before it is "prefs.json" and the tail
    // is ".4321". A plain ".tmp" has an empty tail and skips the process test.
    const std::string tail = name.substr(at + 4);
    if (!tail.empty()) {
      // "<name>.tmp.<pid>": stale once that process is gone.
      if (tail.size() < 2 || tail[0] != '.' ||
          tail.find_first_not_of("0123456789", 1) != std::string::npos || tail.size() > 11)
        continue;
      const long pid = std::strtol(tail.c_str() + 1, nullptr, 10);
      if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) continue;
      // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
      // does but belongs to another user, so its file is left alone.
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    }
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::filesystem::remove(it->path(), typeError);
  }
}

// Moves the file aside under a UTC stamp, such as ".bad-20240501T120000Z", then removes older
// copies. After success the original name is free.
bool KeepBadCopy(const std::filesystem::path& file, std::filesystem::path& copy, std::string& error) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  const std::string prefix = file.filename().string() + ".bad-";
  copy = file;
  copy += ".bad-" + std::string(stamp);
  if (::rename(file.c_str(), copy.c_str()) != 0) {
    error = Errno("keep a copy");
    return false;
  }
  ::chmod(copy.c_str(), 0600);
  std::error_code ec;
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Older copies go only after the new one is in place, so a failed rename costs none of them.
    // The copy just made has the same prefix and must be skipped.
    if (name.rfind(prefix, 0) == 0 && it->path().filename() != copy.filename()) {
      std::error_code removeError;
      std::filesystem::remove(it->path(), removeError);
    }
  }
  std::string syncError;
  // The file has already been moved, so a failed sync does not change the result.
  FsyncDir(file.parent_path(), syncError);
  return true;
}

ReadStatus ReadFile(const std::filesystem::path& path, std::string& text, std::string& error) {
  text.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return ReadStatus::Unreadable;
  }
  // Refuses by the reported size before reading anything; the test in the loop covers a file that
  // grows afterwards.
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
    // Shifting right by 20 turns bytes into units of 1048576, so a limit of 1048576 bytes would
    // read as 1 MB.
    error = "larger than " + std::to_string(kMaxFileSize >> 20) + " MB";
    ::close(fd);
    return ReadStatus::TooLarge;
  }
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      text.clear();
      return ReadStatus::Unreadable;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileSize) {  // grew while being read
      error = "larger than " + std::to_string(kMaxFileSize >> 20) + " MB";
      ::close(fd);
      text.clear();
      return ReadStatus::TooLarge;
    }
  }
  ::close(fd);
  // An empty file is also Ok, with empty text; it is Decode that reports it as corrupt.
  return ReadStatus::Ok;
}

// For callers that need no distinction between missing, unreadable and too large; the reason is
// still in error.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, std::string& error) {
  return ReadFile(path, text, error) == ReadStatus::Ok;
}

}  // namespace eng::prefs_file
