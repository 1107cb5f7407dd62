// The replay file: what is written reads back the same; a file that is empty, cut short,
// damaged, too large, of a newer format or built to mislead gets a clear error; a
// recording of another version or other content is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/daily_course.h"
#include "tests/replay/sample_recording.h"

namespace replaytest {
namespace {

using replay::Decode;
using replay::Encode;
using replay::Recording;

// Puts a correct checksum on bytes changed by hand (what someone building a misleading
// file would do).
std::string Reseal(std::string bytes) {
  bytes.resize(bytes.size() - 4);
  std::uint32_t c = static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(c >> (8 * i)));
  return bytes;
}

// Bytes before the payload: magic, version, header (with the version text), result.
// Where the daily course's day starts (right after the clocks).
size_t DayAt() { return 8 + 2 + 67 + std::strlen(replay::GameVersion()) + 48; }
// With an empty day and no run ticket: one length byte and two.
size_t FrontSize() { return DayAt() + 3 + 17; }

// A file whose payload is `raw`, compressed, its size claimed right or as `claimed`.
std::string WithPayload(const std::string& raw, std::int64_t claimed = -1) {
  std::string out = Encode(SampleRecording()).substr(0, FrontSize());
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(n, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  packed.resize(n);
  for (std::uint32_t v : {static_cast<std::uint32_t>(claimed < 0 ? raw.size() : claimed), static_cast<std::uint32_t>(packed.size())})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  out += packed;
  out += "CRC!";
  return Reseal(out);
}

// A good file whose header was changed by `edit` (what a hand-made file could say).
template <typename Edit>
std::string WithHeader(Edit edit) {
  Recording rec = SampleRecording();
  edit(rec.header);
  return Encode(rec);
}

// A file whose run ticket's length says `n` (more than the encoder ever writes).
std::string TicketClaiming(std::uint16_t n) {
  std::string bytes = Encode(SampleRecording());
  bytes[DayAt() + 1] = static_cast<char>(n & 0xff);
  bytes[DayAt() + 2] = static_cast<char>(n >> 8);
  bytes.insert(DayAt() + 3, std::string(n, 'x'));
  return Reseal(bytes);
}

std::string U32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

TEST(ReplayFormat, WhatIsWrittenReadsBackTheSame) {
  const Recording rec = SampleRecording();
  Recording back;
  ASSERT_EQ(Decode(Encode(rec), back), "");
  EXPECT_EQ(back.header, rec.header);
  EXPECT_EQ(back.frames, rec.frames);
  EXPECT_EQ(back.events, rec.events);
  EXPECT_EQ(back.result, rec.result);
  ASSERT_EQ(back.track.size(), rec.track.size());
  for (size_t i = 0; i < rec.track.size(); ++i) {
    EXPECT_NEAR(back.track[i].x, rec.track[i].x, 0.001f);
    EXPECT_NEAR(back.track[i].y, rec.track[i].y, 0.001f);
  }
}

TEST(ReplayFormat, FiveMinutesOfSteeringFitInTensOfKilobytes) {
  // Steering that changes every frame and window frame times that jitter: the worst
  // case for the compression.
  Recording rec = SampleRecording(replay::Mode::Normal, 2000, 1, 60 * 300);
  for (size_t i = 0; i < rec.frames.size(); ++i) {
    rec.frames[i].accel[0] = static_cast<float>((i * 7919) % 1000) / 2000.0f - 0.25f;
    rec.frames[i].dt = 1.0f / 60 + static_cast<float>(i % 17) * 0.0001f;
  }
  EXPECT_LT(Encode(rec).size(), 100u * 1024);
}

struct Broken {
  const char* name;
  std::string bytes;
  const char* error;  // a part of the message
};

class BrokenFile : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenFile, GetsAClearError) {
  Recording out;
  const std::string err = Decode(GetParam().bytes, out);
  EXPECT_NE(err.find(GetParam().error), std::string::npos) << "got: " << err;
}

std::vector<Broken> BrokenFiles() {
  const std::string good = Encode(SampleRecording());
  std::string newer = good;
  newer[8] = 3;  // the format version
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x40;
  std::string badMode = good;
  const size_t modeAt = 8 + 2 + 1 + std::strlen(replay::GameVersion()) + 32;
  badMode[modeAt] = 9;
  return {
      {"empty", "", "empty file"},
      {"text", "hello, this is not a replay", "not a replay file"},
      {"magic_only", std::string(replay::kMagic, 8), "truncated"},
      {"cut_in_header", good.substr(0, 40), "truncated"},
      {"cut_in_payload", good.substr(0, good.size() - 30), "truncated"},
      {"trailing_bytes", good + "xx", "trailing bytes"},
      {"flipped_byte", flipped, "checksum mismatch"},
      {"newer_version", newer, "newer format version 3"},
      {"unknown_mode", Reseal(badMode), "unknown mode"},
      {"oversized", std::string(replay::kMagic, 8) + std::string(replay::kMaxFileBytes, '\0'), "too large"},
      {"claims_a_huge_payload", WithPayload(U32(0), 0xFFFFFFF0u), "payload too large"},
      {"payload_size_lies", WithPayload(U32(0) + U32(0) + U32(0), 5), "damaged payload"},
      {"frame_count_lies", WithPayload(U32(1'000'000) + std::string(10, '\0')), "truncated frames"},
      {"too_many_frames", WithPayload(U32(replay::kMaxFrames + 1)), "too many frames"},
      {"frame_time_not_a_number", WithPayload(U32(1) + std::string(1, '\1') + "\xff\xff\xff\x7f" + U32(0) + U32(0)),
       "out of range"},
      {"unknown_press", WithPayload(U32(0) + U32(1) + U32(0) + std::string("\x63\0\0\0\0\0", 6) + U32(0)),
       "unknown press"},
      {"press_past_the_end", WithPayload(U32(0) + U32(1) + U32(7) + std::string("\x01\0\0\0\0\0", 6) + U32(0)),
       "out of order"},
      {"path_count_lies", WithPayload(U32(0) + U32(0) + U32(1000)), "truncated path"},
      {"day_not_a_date", WithHeader([](replay::Header& h) { h.day = "2026-02-30"; }), "not a date"},
      {"day_with_another_seed", WithHeader([](replay::Header& h) { h.day = "2026-12-30"; }),
       "not the daily course of 2026-12-30"},
      {"day_in_rain_mode", WithHeader([](replay::Header& h) {
         h.day = "2026-12-30";
         h.seed = daily::Seed(h.day);
         h.mode = replay::Mode::Rain;
       }),
       "not the daily course"},
      {"day_from_a_checkpoint", WithHeader([](replay::Header& h) {
         h.day = "2026-12-30";
         h.seed = daily::Seed(h.day);
         h.startHeight = 500;
       }),
       "not the daily course"},
      {"ticket_not_printable", WithHeader([](replay::Header& h) { h.runTicket = "v1.abc\ndef"; }), "not printable"},
      {"ticket_too_long", TicketClaiming(replay::kMaxTicketBytes + 1), "run ticket too long"},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFile, ::testing::ValuesIn(BrokenFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// A daily run and its run ticket travel in the header; a file of the first format
// version (neither) still reads.
TEST(ReplayFormat, TheDayAndTheRunTicketReadBackAndFirstVersionFilesStillRead) {
  Recording daily = SampleRecording();
  daily.header.day = "2026-12-30";
  daily.header.seed = daily::Seed(daily.header.day);
  daily.header.runTicket = "v1." + std::string(replay::kMaxTicketBytes - 3, 'T');
  Recording back;
  ASSERT_EQ(Decode(Encode(daily), back), "");
  EXPECT_EQ(back.header, daily.header);

  // The first version had nothing after the clocks.
  std::string first = Encode(SampleRecording());
  first[8] = 1;
  first.erase(DayAt(), 3);
  ASSERT_EQ(Decode(Reseal(first), back), "");
  EXPECT_EQ(back.header, SampleRecording().header);
  EXPECT_EQ(back.frames, SampleRecording().frames);
}

// A reader with a frame limit (the server's verifier) refuses a file of more frames, and
// one whose payload claims more than its frames can fill, from the frame count alone; the
// same files within the limit read as before.
TEST(ReplayFormat, AFrameLimitRefusesLongerFilesAndPayloadsLargerThanTheirFrames) {
  const replay::DecodeLimits limit{100};
  const std::string noPresses = U32(0) + U32(0);
  struct Case {
    const char* name;
    std::string file;
    const char* withLimit;  // the error with the limit; "" when it reads
    const char* without;    // the error without it
  };
  const Case cases[] = {
      {"one_frame_past_the_limit", WithPayload(U32(101) + std::string(101, '\0') + noPresses),
       "101 frames, more than the 100 a replay may have", ""},
      {"at_the_limit", WithPayload(U32(100) + std::string(100, '\0') + noPresses), "", ""},
      {"count_beyond_any_reader", WithPayload(U32(0xFFFFFFFFu)), "too many frames", "too many frames"},
      // Zeros compress to almost nothing; the claimed size is what a reader would make room for.
      {"payload_past_what_its_frames_fill",
       WithPayload(U32(100) + std::string(100, '\0') + noPresses + std::string(replay::MaxPayloadBytes(100), '\0')),
       "payload too large for its 100 frames", "payload too large for its 100 frames"},
  };
  for (const Case& c : cases) {
    Recording out;
    EXPECT_EQ(Decode(c.file, out, limit), c.withLimit) << c.name;
    EXPECT_EQ(Decode(c.file, out), c.without) << c.name;
  }
}

// Every cut of a good file is refused with a message; none is read as a recording.
TEST(ReplayFormat, EveryCutOfAFileIsRefused) {
  const std::string good = Encode(SampleRecording(replay::Mode::Rain, 40, 1, 120));
  for (size_t n = 0; n < good.size(); ++n) {
    Recording out;
    EXPECT_NE(Decode(std::string_view(good).substr(0, n), out), "") << "cut at " << n;
  }
}

TEST(ReplayFormat, AnotherVersionOrOtherContentIsRefused) {
  const replay::Header h = SampleRecording().header;
  std::array<std::uint8_t, 32> content = h.contentDigest;
  EXPECT_EQ(replay::CheckCompatible(h, replay::GameVersion(), content), "");
  EXPECT_NE(replay::CheckCompatible(h, "9.9.9", content).find("recorded by version"), std::string::npos);
  content[5] ^= 1;
  EXPECT_NE(replay::CheckCompatible(h, replay::GameVersion(), content).find("other game content"), std::string::npos);
}

// The content digest follows every byte of the scene content.
TEST(ReplayFormat, TheContentDigestSeesAChangedSection) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "replay-content";
  fs::remove_all(dir);
  fs::create_directories(dir / "scene");
  std::ofstream(dir / "scene" / "a.json") << "{\"x\": 1}";
  const auto before = replay::ContentDigest(dir.string());
  std::ofstream(dir / "scene" / "a.json") << "{\"x\": 2}";
  EXPECT_NE(replay::ContentDigest(dir.string()), before);
  std::string error;
  EXPECT_EQ(replay::ContentDigest((dir / "nothing").string(), &error), (std::array<std::uint8_t, 32>{}));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace replaytest
