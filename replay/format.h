// The replay file: what one run needs to be played again (the game's version and
// content, the mode, the seed, the clocks at the start, every frame's time and input,
// the handler presses that acted on the run) and what it came to (score, frames, a digest
// of the final state), plus the balloon's path for the ghost. Encoding and decoding only:
// no engine, no SDL, so any program can link it (docs/replays.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

inline constexpr char kMagic[8] = {'V', 'A', 'Y', 'L', 'O', 'R', 'E', 'C'};
// Version 2 added the daily course's day and the server's run ticket; version 1 files
// still read (both empty).
inline constexpr std::uint16_t kFormatVersion = 2;
inline constexpr std::size_t kMaxTicketBytes = 512;
// Bounds that a decoder enforces before it allocates anything.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;
inline constexpr std::size_t kMaxPayloadBytes = 64u << 20;
inline constexpr std::uint32_t kMaxFrames = 2'000'000;  // over nine hours at 60 frames a second
inline constexpr std::uint32_t kMaxEvents = 100'000;
inline constexpr std::uint32_t kMaxTrackPoints = 400'000;
// The ghost's path: one balloon position every this many seconds of flight.
inline constexpr float kTrackStep = 0.1f;

enum class Mode : std::uint8_t { Campaign = 0, Normal = 1, Rain = 2 };
const char* ModeName(Mode m);  // "campaign", "normal", "rain"

// Handler presses that act on a run, by a number that never changes meaning.
enum class EventKind : std::uint8_t {
  Revive = 1,
  Pause = 2,
  Continue = 3,
  Restart = 4,
  Leave = 5,
  InvertControls = 6,
  TouchControls = 7,
};
inline constexpr std::uint8_t kLastEventKind = 7;
// The handler's name in the game's handler table ("Revive", "PauseLevel", ...).
const char* HandlerName(EventKind k);
// The kind of a handler that is recorded; false for any other handler.
bool EventOfHandler(std::string_view handler, EventKind& out);

// One frame as the engine used it: the frame time and what the game read from the input.
struct Frame {
  float dt = 0;
  float axis = 0;
  float accel[3] = {0, 0, 0};
  float pointer[2] = {0, 0};
  bool pointerHeld = false, pointerDown = false, pointerUp = false, backDown = false;
  bool operator==(const Frame&) const = default;
};

// A handler press: before frame `frame` started (between two frames), or inside it once
// the input was read. frame == frames.size() for presses after the last frame.
struct Event {
  std::uint32_t frame = 0;
  EventKind kind = EventKind::Pause;
  bool beforeFrame = false;
  std::int32_t revives = 0;  // the revives held just before the press (a revive needs them)
  bool operator==(const Event&) const = default;
};

// The engine's clocks and the few run values that carry over from before the run.
struct Clocks {
  double time = 0, realtime = 0;
  std::uint64_t frameCount = 0;
  double fixedAccumulator = 0;
  float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
  float lastEsc = 0;  // engine time of the last back press (a quick second one leaves)
  bool operator==(const Clocks&) const = default;
};

struct Header {
  std::string gameVersion;                     // at most 255 bytes
  std::array<std::uint8_t, 32> contentDigest{};  // SHA-256 of the scene content
  Mode mode = Mode::Normal;
  std::int32_t level = 1;        // campaign level (1 in the endless modes)
  std::int32_t startHeight = 0;  // checkpoint height of an endless run
  std::uint64_t seed = 0;        // every random draw of the run comes from it
  std::uint16_t screenW = 540, screenH = 1170;
  bool invertedControls = false, touchControls = false;
  std::int32_t revives = 0;
  // The stored bests of normal and rain mode: a crash's new best (and its reward notice,
  // which the back key closes first) follows from them.
  std::int32_t bestNormal = 0, bestRain = 0;
  Clocks clocks;
  // "YYYY-MM-DD" when the run flew that UTC day's daily course (normal mode, start
  // height 0, the day's seed); "" for any other run.
  std::string day;
  // The run ticket the server signed before the run (printable ASCII, at most
  // kMaxTicketBytes); "" when none was at hand (offline). The game does not read it.
  std::string runTicket;
  bool operator==(const Header&) const = default;
};

// Where the balloon was: sample i is at i * kTrackStep seconds of flight. Stored in
// thousandths of a unit.
struct TrackPoint {
  float x = 0, y = 0;
  bool operator==(const TrackPoint&) const = default;
};

struct Result {
  std::int32_t score = 0;       // the height the run came to
  std::uint64_t digest = 0;     // of the game's state when the run ended
  bool endedInFrame = false;    // ended by something the recording replays (else: cut off)
  float flightSeconds = 0;      // time flown (paused and dead time left out)
  bool operator==(const Result&) const = default;
};

struct Recording {
  Header header;
  std::vector<Frame> frames;
  std::vector<Event> events;  // in order of frame, then as pressed
  std::vector<TrackPoint> track;
  Result result;
};

// The file's bytes (zlib-compressed payload between an uncompressed header and a CRC).
std::string Encode(const Recording& rec);
// What a reader takes at most. A program that refuses longer replays anyway (the
// server's verifier) says so here, and a file claiming more frames is refused before its
// payload is unpacked: memory then follows the frames it may have, not what a file claims.
struct DecodeLimits {
  std::uint32_t maxFrames = kMaxFrames;
};
// The most bytes a payload of `frames` frames can hold (every frame with every value,
// the most presses and path points).
std::size_t MaxPayloadBytes(std::uint32_t frames);

// Reads a file's bytes. Returns "" and fills `out`, or a message saying what is wrong
// ("not a replay file", "truncated", "newer format version 3", ...).
std::string Decode(std::string_view bytes, Recording& out, const DecodeLimits& limits = {});
// Reads only the header and result (listing kept files without unpacking them).
std::string DecodeSummary(std::string_view bytes, Header& header, Result& result);

// "" when a recording made by `h` can be played by this build, else why not.
std::string CheckCompatible(const Header& h, std::string_view gameVersion,
                            const std::array<std::uint8_t, 32>& contentDigest);

// The digest's hex form as the game prints it (16 hex digits).
std::string DigestText(std::uint64_t digest);

}  // namespace replay
