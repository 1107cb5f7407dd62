// Encoding and decoding of replay files: a little-endian header, a zlib payload of
// frames (each stored as what changed since the one before), presses and the ghost's
// path, and a CRC-32 over everything before it.
#include "replay/format.h"

#include "common/daily_course.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace replay {

namespace {

// --- writing ---------------------------------------------------------------------------

class Writer {
 public:
  std::string bytes;
  void U8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    // Shifting puts the low byte first whatever the host's byte order: 0x1234 is written as 34 12.
    for (int i = 0; i < 2; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v) {
    // The bits are copied, not the value converted, so a replay gets back exactly the float that
    // was recorded, down to the sign of a zero.
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void F64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    U64(u);
  }
  // No length is written here; a caller with text of varying size writes the length first.
  void Raw(std::string_view s) { bytes.append(s.data(), s.size()); }
};

// --- reading: every read checks the length; the first failure sticks -------------------

class Reader {
 public:
  // The reader keeps a view and copies nothing: the bytes must outlive it and whatever Raw
  // returns.
  explicit Reader(std::string_view b) : b_(b) {}
  bool ok() const { return ok_; }
  // This is 0 after a failure, so a nonzero count compared with it is refused as well.
  size_t left() const { return ok_ ? b_.size() - pos_ : 0; }
  size_t pos() const { return pos_; }
  // Take has already moved pos_ past the byte, hence the - 1. A failed read gives 0, which lets
  // callers read a group of fields and test ok() once at the end.
  std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1) ? b_[pos_ - 1] : 0); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() {
    std::uint32_t u = U32();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  double F64() {
    std::uint64_t u = U64();
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  std::string_view Raw(size_t n) {
    if (!Take(n)) return {};
    return b_.substr(pos_ - n, n);
  }

 private:
  bool Take(size_t n) {
    // pos_ stays at or below the size, so the subtraction cannot wrap, while pos_ + n could for a
    // huge n.
    if (!ok_ || b_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  std::uint64_t Le(int n) {
    if (!Take(static_cast<size_t>(n))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(b_[pos_ - static_cast<size_t>(n) + static_cast<size_t>(i)]))
           << (8 * i);
    return v;
  }
  std::string_view b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Unlike ==, this tells 0 from -0 and finds a NaN equal to an identical NaN, so a frame counts as
// unchanged just when its bits are.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Frame flags: which values follow, and the four buttons.
enum : std::uint8_t {
  // The low four bits say that values follow, in this order. The high four are the button states
  // themselves, stored anew with every frame and not as changes.
  kDt = 1, kAxis = 2, kAccel = 4, kPointer = 8, kHeld = 16, kDown = 32, kUp = 64, kBack = 128,
};

// The order and width of these writes are the file format. ReadHeader reads them back in the same
// order, so the two change together, and a changed layout needs a new kFormatVersion to keep older
// files readable.
void WriteHeader(Writer& w, const Header& h) {
  // The length byte and the text are cut at the same 255 bytes. Were just one of them cut, the
  // reader would take the following fields from the wrong place.
  w.U8(static_cast<std::uint8_t>(std::min<size_t>(h.gameVersion.size(), 255)));
  w.Raw(std::string_view(h.gameVersion).substr(0, 255));
  w.Raw(std::string_view(reinterpret_cast<const char*>(h.contentDigest.data()), h.contentDigest.size()));
  w.U8(static_cast<std::uint8_t>(h.mode));
  w.I32(h.level);
  w.I32(h.startHeight);
  w.U64(h.seed);
  w.U16(h.screenW);
  w.U16(h.screenH);
  w.U8(static_cast<std::uint8_t>((h.invertedControls ? 1 : 0) | (h.touchControls ? 2 : 0)));
  w.I32(h.revives);
  w.I32(h.bestNormal);
  w.I32(h.bestRain);
  const Clocks& c = h.clocks;
  w.F64(c.time);
  w.F64(c.realtime);
  w.U64(c.frameCount);
  w.F64(c.fixedAccumulator);
  w.F32(c.deltaTime);
  w.F32(c.unscaledDeltaTime);
  w.F32(c.timeScale);
  w.F32(c.lastEsc);
  w.U8(static_cast<std::uint8_t>(std::min<size_t>(h.day.size(), 255)));
  w.Raw(std::string_view(h.day).substr(0, 255));
  // The ticket is cut to the limit that ReadHeader enforces, so an overlong one is shortened here
  // and does not make the file unreadable.
  const size_t ticket = std::min(h.runTicket.size(), kMaxTicketBytes);
  w.U16(static_cast<std::uint16_t>(ticket));
  w.Raw(std::string_view(h.runTicket).substr(0, ticket));
}

void WriteResult(Writer& w, const Result& r) {
  w.I32(r.score);
  w.U64(r.digest);
  w.U8(r.endedInFrame ? 1 : 0);
  w.F32(r.flightSeconds);
}

// Returns "" or the problem found. The fields are filled in as they are read, so after an error h
// may hold part of a header.
std::string ReadHeader(Reader& in, std::uint16_t version, Header& h) {
  const std::uint8_t n = in.U8();
  h.gameVersion = std::string(in.Raw(n));
  std::string_view d = in.Raw(32);
  // After a failed read d is empty, and copying 32 bytes from it would read past its end.
  if (in.ok()) std::memcpy(h.contentDigest.data(), d.data(), 32);
  const std::uint8_t mode = in.U8();
  // The number is tested before the cast, so h.mode holds one of the named modes. The ok() test
  // leaves a file that ended early to the "truncated header" message below.
  if (in.ok() && mode > 2) return "unknown mode " + std::to_string(mode);
  h.mode = static_cast<Mode>(mode);
  h.level = in.I32();
  h.startHeight = in.I32();
  h.seed = in.U64();
  h.screenW = in.U16();
  h.screenH = in.U16();
  const std::uint8_t flags = in.U8();
  h.invertedControls = flags & 1;
  h.touchControls = flags & 2;
  h.revives = in.I32();
  h.bestNormal = in.I32();
  h.bestRain = in.I32();
  Clocks& c = h.clocks;
  c.time = in.F64();
  c.realtime = in.F64();
  c.frameCount = in.U64();
  c.fixedAccumulator = in.F64();
  c.deltaTime = in.F32();
  c.unscaledDeltaTime = in.F32();
  c.timeScale = in.F32();
  c.lastEsc = in.F32();
  if (version >= 2) {
    h.day = std::string(in.Raw(in.U8()));
    const std::uint16_t ticket = in.U16();
    if (in.ok() && ticket > kMaxTicketBytes) return "run ticket too long";
    h.runTicket = std::string(in.Raw(ticket));
  }
  // Failed reads gave zeros, so this test has to precede the range checks: a cut-off file would
  // otherwise be reported as, say, a campaign level out of range.
  if (!in.ok()) return "truncated header";
  if (!h.day.empty() && !daily::IsDay(h.day)) return "daily course day is not a date";
  // The seed of a daily course follows from its day, so a header that names a day must agree with
  // it in seed, mode and start height.
  if (!h.day.empty() && (h.mode != Mode::Normal || h.startHeight != 0 || h.seed != daily::Seed(h.day)))
    return "not the daily course of " + h.day;
  // The range 0x21 to 0x7e leaves out the space, control characters and bytes above ASCII. An
  // empty ticket passes.
  for (unsigned char ch : h.runTicket)
    if (ch < 0x21 || ch > 0x7e) return "run ticket is not printable";
  if (h.level < 1 || h.level > 1'000'000) return "campaign level out of range";
  if (h.startHeight < 0 || h.startHeight > 100'000'000) return "start height out of range";
  if (h.screenW < 16 || h.screenH < 16) return "screen size out of range";
  // Finiteness is tested by name because a NaN makes each of the comparisons after it false and
  // would slip through them.
  if (!std::isfinite(c.time) || !std::isfinite(c.realtime) || !std::isfinite(c.fixedAccumulator) ||
      !std::isfinite(c.deltaTime) || !std::isfinite(c.unscaledDeltaTime) || !std::isfinite(c.timeScale) ||
      !std::isfinite(c.lastEsc) || c.time < 0 || c.realtime < 0 || c.fixedAccumulator < 0 || c.fixedAccumulator > 1)
    return "clocks out of range";
  return "";
}

std::string ReadResult(Reader& in, Result& r) {
  r.score = in.I32();
  r.digest = in.U64();
  r.endedInFrame = in.U8() != 0;
  r.flightSeconds = in.F32();
  if (!in.ok()) return "truncated result";
  return "";
}

// The CRC-32 of the bytes (zlib's).
std::uint32_t Crc(std::string_view b) {
  uLong c = crc32(0L, Z_NULL, 0);
  // zlib takes at most uInt at a time.
  while (!b.empty()) {
    // The running value c is passed back in, so the CRC of the pieces equals that of the whole.
    const size_t n = std::min<size_t>(b.size(), 1u << 30);
    c = crc32(c, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(n));
    b.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(c);
}

// Everything up to the payload: magic, version, header, result.
std::string ReadFront(Reader& in, Header& h, Result& r) {
  std::string_view magic = in.Raw(sizeof kMagic);
  // ok() is tested first because a failed Raw returns a view with no bytes to compare.
  if (!in.ok() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return "not a replay file";
  const std::uint16_t version = in.U16();
  if (!in.ok()) return "truncated header";
  // The version is settled before the header is read, since the header's layout depends on it.
  if (version > kFormatVersion) return "newer format version " + std::to_string(version) + " (this game reads " +
                                       std::to_string(kFormatVersion) + ")";
  if (version == 0) return "unknown format version 0";
  if (std::string err = ReadHeader(in, version, h); !err.empty()) return err;
  return ReadResult(in, r);
}

// The frame count a payload starts with, as Unpack reads it.
std::string FrameCountProblem(std::uint32_t frames, const DecodeLimits& limits) {
  if (frames > kMaxFrames) return "too many frames";
  if (frames > limits.maxFrames)
    return std::to_string(frames) + " frames, more than the " + std::to_string(limits.maxFrames) +
           " a replay may have";
  return "";
}

// Inflates `packed`, which must come to exactly `rawSize` bytes. The frame count at its
// start is read first, from a few bytes: a payload of more frames than the limits allow,
// or larger than its frames can fill, is refused before its buffer is made.
std::string Unpack(std::string_view packed, std::uint32_t rawSize, const DecodeLimits& limits, std::string& raw) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return "damaged payload";
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  unsigned char head[4];
  // A payload claimed to be shorter than four bytes asks for just that many. For a claim of zero
  // the first inflate is skipped, as it would have no room for output.
  const uInt want = static_cast<uInt>(std::min<std::uint32_t>(rawSize, sizeof head));
  zs.next_out = head;
  zs.avail_out = want;
  int z = want > 0 ? inflate(&zs, Z_SYNC_FLUSH) : Z_OK;
  const size_t headGot = want - zs.avail_out;
  // A stream that has already ended is let through even when short; the test of the whole at the
  // end compares its length with rawSize.
  if ((z != Z_OK && z != Z_STREAM_END) || (z != Z_STREAM_END && headGot < want)) {
    inflateEnd(&zs);
    return "damaged payload";
  }
  if (headGot == sizeof head) {
    const std::uint32_t frames = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                                 static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    std::string err = FrameCountProblem(frames, limits);
    // For 100 frames the bound is 2,602,912 bytes: 2,900 for frames, 1,000,000 for presses,
    // 1,600,000 for the path and 12 for the three counts.
    if (err.empty() && rawSize > MaxPayloadBytes(frames))
      err = "payload too large for its " + std::to_string(frames) + " frames";
    if (!err.empty()) {
      inflateEnd(&zs);
      return err;
    }
  }
  raw.assign(rawSize, '\0');
  // The stream cannot be rewound, so the bytes inflated into head are copied to the front and
  // inflating goes on right behind them.
  std::memcpy(raw.data(), head, headGot);
  zs.next_out = reinterpret_cast<Bytef*>(raw.data() + headGot);
  zs.avail_out = static_cast<uInt>(rawSize - headGot);
  // Z_BUF_ERROR here: the stream holds more than it claims, or ends early.
  if (z != Z_STREAM_END) z = inflate(&zs, Z_FINISH);
  // Both halves are needed: the stream's end shows that it holds no more than rawSize bytes, and a
  // full buffer that it holds no fewer.
  const bool whole = z == Z_STREAM_END && zs.avail_out == 0;
  inflateEnd(&zs);
  return whole ? "" : "damaged payload";
}

std::string CheckFile(std::string_view bytes) {
  if (bytes.empty()) return "empty file";
  if (bytes.size() > kMaxFileBytes) return "file too large (" + std::to_string(bytes.size()) + " bytes)";
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return "not a replay file";
  // At least 14 bytes are left after this, so Decode can take the four CRC bytes off the end
  // without wrapping.
  if (bytes.size() < sizeof kMagic + 6) return "truncated file";
  return "";
}

}  // namespace

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::Campaign: return "campaign";
    case Mode::Normal: return "normal";
    case Mode::Rain: return "rain";
  }
  return "normal";
}

const char* HandlerName(EventKind k) {
  switch (k) {
    case EventKind::Revive: return "Revive";
    case EventKind::Pause: return "PauseLevel";
    case EventKind::Continue: return "ContinueLevel";
    case EventKind::Restart: return "ClickRestartLevel";
    case EventKind::Leave: return "LeaveLevel";
    case EventKind::InvertControls: return "SwitchInvertedControls";
    case EventKind::TouchControls: return "SwitchTouchControls";
  }
  return "";
}

bool EventOfHandler(std::string_view handler, EventKind& out) {
  // The search relies on the kinds being numbered from 1 to kLastEventKind without gaps. A new
  // kind needs its name in HandlerName and a higher kLastEventKind, or it is not found here and
  // Decode refuses it. When nothing matches, `out` stays untouched.
  for (std::uint8_t k = 1; k <= kLastEventKind; ++k)
    if (handler == HandlerName(static_cast<EventKind>(k))) {
      out = static_cast<EventKind>(k);
      return true;
    }
  return false;
}

// The payload is built and compressed first, because both of its sizes stand in front of it in the
// file.
std::string Encode(const Recording& rec) {
  Writer p;  // the payload, compressed below
  p.U32(static_cast<std::uint32_t>(rec.frames.size()));
  // The first frame is compared with a default Frame, and Decode starts from the same defaults.
  // Changing a default in Frame would therefore change what existing files mean. A first frame
  // with just a frame time takes 5 bytes, and an identical second one takes 1, its flags.
  Frame prev;
  for (const Frame& f : rec.frames) {
    std::uint8_t flags = 0;
    if (!SameBits(f.dt, prev.dt)) flags |= kDt;
    if (!SameBits(f.axis, prev.axis)) flags |= kAxis;
    if (!SameBits(f.accel[0], prev.accel[0]) || !SameBits(f.accel[1], prev.accel[1]) ||
        !SameBits(f.accel[2], prev.accel[2]))
      flags |= kAccel;
    if (!SameBits(f.pointer[0], prev.pointer[0]) || !SameBits(f.pointer[1], prev.pointer[1])) flags |= kPointer;
    if (f.pointerHeld) flags |= kHeld;
    if (f.pointerDown) flags |= kDown;
    if (f.pointerUp) flags |= kUp;
    if (f.backDown) flags |= kBack;
    p.U8(flags);
    if (flags & kDt) p.F32(f.dt);
    if (flags & kAxis) p.F32(f.axis);
    if (flags & kAccel)
      for (float a : f.accel) p.F32(a);
    if (flags & kPointer)
      for (float a : f.pointer) p.F32(a);
    prev = f;
  }
  p.U32(static_cast<std::uint32_t>(rec.events.size()));
  for (const Event& e : rec.events) {
    p.U32(e.frame);
    p.U8(static_cast<std::uint8_t>(e.kind));
    p.U8(e.beforeFrame ? 1 : 0);
    p.I32(e.revives);
  }
  p.U32(static_cast<std::uint32_t>(rec.track.size()));
  std::int32_t lastY = 0;
  for (const TrackPoint& t : rec.track) {
    const auto milli = [](float v) {
      // Positions become thousandths: 1.2345 is stored as 1235 or 1234, depending on the float's
      // rounding. The clamp comes before the cast because converting a double that does not fit
      // into an int32 is undefined.
      const double m = std::round(static_cast<double>(v) * 1000.0);
      return static_cast<std::int32_t>(std::clamp(m, -2.0e9, 2.0e9));
    };
    const std::int32_t x = std::clamp(milli(t.x), -32767, 32767);
    const std::int32_t y = milli(t.y);
    // Heights are stored as steps from the sample before, at most 32.767 units each. A larger jump
    // is spread over the next samples: from 0 to 40 the first step is 32767, and if the height
    // stays at 40 the next is 7233.
    const std::int32_t dy = std::clamp(y - lastY, -32767, 32767);
    p.I16(static_cast<std::int16_t>(x));
    p.I16(static_cast<std::int16_t>(dy));
    // Adding the clamped step, not taking y, keeps lastY equal to the sum the decoder will have,
    // so a cut step is made up later and does not shift the rest of the path.
    lastY += dy;
  }

  // compressBound gives the worst case, so one call has enough room. compress2 then replaces
  // packedSize with the size really used, and the string is cut to it.
  uLongf packedSize = compressBound(static_cast<uLong>(p.bytes.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(p.bytes.data()),
            static_cast<uLong>(p.bytes.size()), 9);
  packed.resize(packedSize);

  Writer w;
  w.Raw(std::string_view(kMagic, sizeof kMagic));
  w.U16(kFormatVersion);
  WriteHeader(w, rec.header);
  WriteResult(w, rec.result);
  w.U32(static_cast<std::uint32_t>(p.bytes.size()));
  w.U32(static_cast<std::uint32_t>(packed.size()));
  w.Raw(packed);
  // The CRC is computed before its own four bytes are appended, so it covers everything from the
  // magic to the end of the payload.
  w.U32(Crc(w.bytes));
  // A member of a local object is not moved on return by itself; without std::move the whole file
  // would be copied.
  return std::move(w.bytes);
}

// Neither the CRC nor the payload is looked at, so a file accepted here may still be refused by
// Decode.
std::string DecodeSummary(std::string_view bytes, Header& header, Result& result) {
  if (std::string err = CheckFile(bytes); !err.empty()) return err;
  Reader in(bytes);
  return ReadFront(in, header, result);
}

std::size_t MaxPayloadBytes(std::uint32_t frames) {
  // A frame: its flags, then the frame time, the axis, three of acceleration and two of
  // the pointer.
  constexpr std::size_t kMaxFrameBytes = 1 + 4 * (1 + 1 + 3 + 2);
  // Besides the frames this counts three four-byte counts, 10 bytes a press and 4 bytes a path
  // point, as Encode writes them. Those sizes must follow any change to the payload, or Unpack
  // would refuse valid files.
  return 4 + static_cast<std::size_t>(frames) * kMaxFrameBytes + 4 + std::size_t{kMaxEvents} * 10 + 4 +
         std::size_t{kMaxTrackPoints} * 4;
}

std::string Decode(std::string_view bytes, Recording& out, const DecodeLimits& limits) {
  // Starting from an empty recording keeps results of an earlier call out. After an error `out`
  // may hold the part decoded so far.
  out = Recording{};
  if (std::string err = CheckFile(bytes); !err.empty()) return err;
  Reader in(bytes);
  if (std::string err = ReadFront(in, out.header, out.result); !err.empty()) return err;
  const std::uint32_t rawSize = in.U32();
  const std::uint32_t packedSize = in.U32();
  if (!in.ok()) return "truncated file";
  // What is left must be the payload plus the four CRC bytes. Fewer bytes mean a cut file, more
  // mean something was appended. The sum is made in size_t so that a packedSize near the 32-bit
  // limit does not wrap where size_t is wider.
  if (in.left() < 4 || packedSize != in.left() - 4)
    return in.left() < static_cast<size_t>(packedSize) + 4 ? "truncated file" : "trailing bytes after the payload";
  std::string_view packed = in.Raw(packedSize);
  const std::uint32_t crc = in.U32();
  // The CRC is compared before anything is inflated, so accidental damage is reported as such and
  // not as an odd payload error.
  if (crc != Crc(bytes.substr(0, bytes.size() - 4))) return "checksum mismatch (the file is damaged)";
  if (rawSize > kMaxPayloadBytes) return "payload too large";

  std::string raw;
  if (std::string err = Unpack(packed, rawSize, limits, raw); !err.empty()) return err;

  Reader p(raw);
  const std::uint32_t frames = p.U32();
  if (!p.ok() || frames > kMaxFrames) return "too many frames";
  // Each frame takes at least one byte: a count beyond what is left is a lie.
  if (frames > p.left()) return "truncated frames";
  out.frames.reserve(frames);
  // The frame is declared outside the loop on purpose: a value whose flag is clear keeps what the
  // frame before had. Moving it inside would reset unchanged values to zero.
  Frame f;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::uint8_t flags = p.U8();
    if (flags & kDt) f.dt = p.F32();
    if (flags & kAxis) f.axis = p.F32();
    if (flags & kAccel)
      for (float& a : f.accel) a = p.F32();
    if (flags & kPointer)
      for (float& a : f.pointer) a = p.F32();
    f.pointerHeld = flags & kHeld;
    f.pointerDown = flags & kDown;
    f.pointerUp = flags & kUp;
    f.backDown = flags & kBack;
    // This comes before the range check, as a read past the end yields zeros that would pass it.
    if (!p.ok()) return "truncated frames";
    if (!std::isfinite(f.dt) || f.dt < 0 || f.dt > 10 || !std::isfinite(f.axis) || !std::isfinite(f.accel[0]) ||
        !std::isfinite(f.accel[1]) || !std::isfinite(f.accel[2]) || !std::isfinite(f.pointer[0]) ||
        !std::isfinite(f.pointer[1]))
      return "frame " + std::to_string(i) + " holds a value out of range";
    out.frames.push_back(f);
  }
  const std::uint32_t events = p.U32();
  // A press takes 10 bytes: four for the frame, one for the kind, one for beforeFrame and four for
  // the revives.
  if (!p.ok() || events > kMaxEvents || static_cast<size_t>(events) * 10 > p.left()) return "truncated presses";
  for (std::uint32_t i = 0; i < events; ++i) {
    Event e;
    e.frame = p.U32();
    const std::uint8_t kind = p.U8();
    e.beforeFrame = p.U8() != 0;
    e.revives = p.I32();
    if (!p.ok()) return "truncated presses";
    if (kind < 1 || kind > kLastEventKind) return "unknown press " + std::to_string(kind);
    e.kind = static_cast<EventKind>(kind);
    // A frame equal to the frame count is allowed, for presses after the last frame. Equal
    // neighbours are allowed too and keep the order in which they were pressed.
    if (e.frame > frames || (!out.events.empty() && e.frame < out.events.back().frame))
      return "presses out of order";
    out.events.push_back(e);
  }
  const std::uint32_t points = p.U32();
  if (!p.ok() || points > kMaxTrackPoints || static_cast<size_t>(points) * 4 > p.left()) return "truncated path";
  out.track.reserve(points);
  // 64 bits are needed: 400,000 steps of up to 32,768 can add up to about 13 billion, beyond a
  // 32-bit integer.
  std::int64_t y = 0;
  for (std::uint32_t i = 0; i < points; ++i) {
    const std::int16_t x = p.I16();
    y += p.I16();
    // The height is divided as a double, because a float cannot hold every whole number above
    // 16,777,216, which is about 16,777 units in thousandths.
    out.track.push_back({static_cast<float>(x) / 1000.0f, static_cast<float>(static_cast<double>(y) / 1000.0)});
  }
  if (!p.ok()) return "truncated path";
  if (p.left() != 0) return "trailing bytes in the payload";
  return "";
}

std::string CheckCompatible(const Header& h, std::string_view gameVersion,
                            const std::array<std::uint8_t, 32>& contentDigest) {
  // The versions must be equal; an older recording is refused just as a newer one is.
  if (h.gameVersion != gameVersion)
    return "recorded by version " + h.gameVersion + " of the game; this is version " + std::string(gameVersion) +
           ", which would play it differently";
  if (h.contentDigest != contentDigest)
    return "recorded with other game content (sections, panels or values differ); it would play differently";
  return "";
}

std::string DigestText(std::uint64_t digest) {
  // Sixteen digits and the terminating zero. The format pads with zeros, so digest 255 gives
  // 00000000000000ff.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(digest));
  return buf;
}

}  // namespace replay
