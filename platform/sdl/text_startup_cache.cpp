// The start-up text cache's file: encoding, checks on reading, and what its pixels depend on.
#include "platform/sdl/text_startup_cache.h"

#include <nettle/sha2.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>

#include "platform/file_read.h"

namespace eng::startup_texts {

namespace {

// These eight bytes open the file and have no terminating zero, hence memcmp with sizeof and not a
// string compare. After them come the format number, the context, the entry count, each entry as
// key, width, height and pixels, and last a SHA-256 of everything before it. Encode and Decode
// must keep the same order.
constexpr char kMagic[8] = {'V', 'A', 'Y', 'L', 'O', 'T', 'X', 'T'};
constexpr size_t kDigestSize = 32;
// Bounds a pixel count read from a file to 8192 x 8192, or 256 MB of pixels, so the byte count
// fits even a 32-bit size_t.
constexpr std::uint32_t kMaxSide = 8192;  // no label comes near it

using Digest = unsigned char[kDigestSize];

void Sha256(const void* data, size_t size, Digest out) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, size, static_cast<const uint8_t*>(data));
  sha256_digest(&ctx, kDigestSize, out);
}

std::string Hex(const unsigned char* d, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[d[i] >> 4];
    s += kHex[d[i] & 15];
  }
  return s;
}

// Low byte first on every machine: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length goes first instead of a terminator, so a string may hold spaces or zero bytes.
void PutString(std::string& out, const std::string& s) {
  PutU32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

// Reads what Encode wrote, never past the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : b_(bytes) {}
  bool U32(std::uint32_t& v) {
    // at_ never exceeds the size, so this subtraction cannot wrap; each method checks before it
    // moves at_.
    if (b_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool String(std::string& s) {
    std::uint32_t n = 0;
    // When the length is read but the bytes are not there, at_ already stands past the length, so
    // a caller gives up on the reader after a failure.
    if (!U32(n) || b_.size() - at_ < n) return false;
    s.assign(b_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Pixels(size_t count, std::vector<std::uint32_t>& out) {
    // Divides instead of multiplying, so that a huge count cannot overflow, and comes before the
    // resize, so that a bad count allocates nothing.
    if ((b_.size() - at_) / 4 < count) return false;
    out.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out.data(), b_.data() + at_, 4 * count);  // the file's order already
    } else {
      for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(b_.data() + at_ + 4 * i);
        // The top byte is made unsigned before its shift: from 128 up it would not fit a signed
        // int.
        out[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
      }
    }
    at_ += 4 * count;
    return true;
  }
  bool AtEnd() const { return at_ == b_.size(); }

 private:
  std::string_view b_;
  size_t at_ = 0;
};

}  // namespace

// The number of pixels is not written, so argb must hold exactly w * h of them for Decode to stay
// in step. One entry with a side of 0 or above kMaxSide makes Decode refuse the whole file.
std::string Encode(const Context& context, const std::vector<Entry>& entries) {
  std::string out(kMagic, sizeof kMagic);
  PutU32(out, kFormat);
  PutString(out, context.fonts);
  PutU32(out, static_cast<std::uint32_t>(context.fontFiles.size()));
  for (const std::string& f : context.fontFiles) PutString(out, f);
  PutString(out, context.libraries);
  PutU32(out, static_cast<std::uint32_t>(context.libraryFiles.size()));
  for (const std::string& f : context.libraryFiles) PutString(out, f);
  PutU32(out, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    PutString(out, e.key);
    PutU32(out, static_cast<std::uint32_t>(e.pixels.w));
    PutU32(out, static_cast<std::uint32_t>(e.pixels.h));
    if constexpr (std::endian::native == std::endian::little) {
      out.append(reinterpret_cast<const char*>(e.pixels.argb.data()), 4 * e.pixels.argb.size());
    } else {
      for (std::uint32_t px : e.pixels.argb) PutU32(out, px);
    }
  }
  Digest d;
  Sha256(out.data(), out.size(), d);
  out.append(reinterpret_cast<const char*>(d), kDigestSize);
  return out;
}

bool Decode(std::string_view bytes, Context& context, std::vector<Entry>& entries, std::string& why) {
  entries.clear();
  auto fail = [&](const char* reason) {
    entries.clear();
    why = reason;
    return false;
  };
  // 8 + 4 + 32 = 44 bytes at least, which also keeps the subtraction for the body from wrapping.
  if (bytes.size() < sizeof kMagic + 4 + kDigestSize) return fail("too short");
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return fail("not a text cache");
  Digest d;
  const std::string_view body = bytes.substr(0, bytes.size() - kDigestSize);
  Sha256(body.data(), body.size(), d);
  // Checked before any field is read, so a damaged or half-written file stops here.
  if (std::memcmp(d, bytes.data() + body.size(), kDigestSize) != 0) return fail("its digest is wrong");
  Reader in(body.substr(sizeof kMagic));
  std::uint32_t format = 0, count = 0;
  if (!in.U32(format)) return fail("too short");
  if (format != kFormat) return fail("another format");
  // Filled aside and moved out at the very end, so a failure leaves the caller's context as it
  // was.
  Context c;
  auto strings = [&in](std::vector<std::string>& out) {
    std::uint32_t n = 0;
    if (!in.U32(n)) return false;
    // Nothing is reserved from n: a count that is too large ends at the first string that cannot
    // be read.
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string f;
      if (!in.String(f)) return false;
      out.push_back(std::move(f));
    }
    return true;
  };
  if (!in.String(c.fonts) || !strings(c.fontFiles) || !in.String(c.libraries) || !strings(c.libraryFiles))
    return fail("truncated");
  if (!in.U32(count)) return fail("truncated");
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry e;
    std::uint32_t w = 0, h = 0;
    if (!in.String(e.key) || !in.U32(w) || !in.U32(h)) return fail("truncated");
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return fail("a text of impossible size");
    if (!in.Pixels(static_cast<size_t>(w) * h, e.pixels.argb)) return fail("truncated");
    e.pixels.w = static_cast<int>(w);
    e.pixels.h = static_cast<int>(h);
    entries.push_back(std::move(e));
  }
  if (!in.AtEnd()) return fail("trailing bytes");
  context = std::move(c);
  return true;
}

// Nanoseconds are not padded, so 5 ns after second 17 gives "17.5"; the result is for comparing,
// not for reading back as a time.
std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path;
  return path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

std::string FontsDigest(const std::string& regular, const std::string& bold) {
  std::string out;
  for (const std::string* path : {&regular, &bold}) {
    std::vector<char> bytes;
    if (!out.empty()) out += ' ';
    // An empty file counts as unreadable. The regular font's part comes first, so swapping two
    // different fonts changes the result.
    if (!ReadWholeFile(*path, bytes) || bytes.empty()) {
      out += "none";  // the bold face falls back to the regular one
      continue;
    }
    Digest d;
    Sha256(bytes.data(), bytes.size(), d);
    out += Hex(d, kDigestSize);
  }
  return out;
}

std::vector<std::string> FontFiles(const std::string& regular, const std::string& bold) {
  return {FileIdentity(regular), FileIdentity(bold)};
}

bool LibrariesUnchanged(const Context& context) {
  for (const std::string& f : context.libraryFiles) {
    // The path is all but the last two fields (size and time), spaces and all.
    const size_t last = f.rfind(' ');
    // In "/my lib/x.so 1200 17.5" the last space precedes the time and the one before it the size.
    // A last of 0 is caught because last - 1 would wrap and search the whole string again.
    const size_t space = last == std::string::npos || last == 0 ? std::string::npos : f.rfind(' ', last - 1);
    if (space == std::string::npos || FileIdentity(f.substr(0, space)) != f) return false;
  }
  // A context that names no libraries vouches for nothing and counts as changed.
  return !context.libraryFiles.empty();
}

}  // namespace eng::startup_texts
