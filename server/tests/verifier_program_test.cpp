// vaylo-verify on real recorded runs and on what a hostile client could send: one line
// and one exit code a case, never a crash, and nothing played that it must refuse first.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "replay/frame_rules.h"
#include "server/replays/verifier_process.h"
#include "server/tests/recorded_runs.h"
#include "server/tests/server_process.h"

namespace vs::test {
namespace {

struct Case {
  const char* name;
  std::function<std::string(replay::Recording)> make;  // the bytes to verify
  std::vector<std::string> args;
  int exitCode;
  const char* lineStart;
};

const Case kCases[] = {
    {"recorded_run", [](replay::Recording r) { return replay::Encode(r); }, {}, 0, "verified "},
    {"score_raised_by_one",
     [](replay::Recording r) {
       r.result.score += 1;
       return replay::Encode(r);
     },
     {}, 1, "mismatch "},
    {"one_frame_edited",
     [](replay::Recording r) {
       // Hard over for one frame in the middle of the flight: the course comes out elsewhere.
       r.frames[r.frames.size() / 2].accel[0] = r.frames[r.frames.size() / 2].accel[0] > 0 ? -0.5f : 0.5f;
       return replay::Encode(r);
     },
     {}, 1, "mismatch "},
    {"frame_times_halved",
     [](replay::Recording r) {
       for (replay::Frame& f : r.frames) f.dt /= 2;
       return replay::Encode(r);
     },
     {}, 2, "invalid "},
    {"unknown_version",
     [](replay::Recording r) {
       r.header.gameVersion = "0.0.1";
       return replay::Encode(r);
     },
     {}, 3, "unverifiable recorded by version 0.0.1"},
    {"more_frames_than_allowed", [](replay::Recording r) { return replay::Encode(r); }, {"--max-frames", "100"}, 2,
     "invalid 600 frames, more than the 100"},
    // Far more than the pipe holds: the verifier stops reading at its bound.
    {"larger_than_allowed", [](replay::Recording) { return std::string(4 << 20, 'x'); }, {"--max-bytes", "1000000"}, 2,
     "invalid the file is larger than 1000000 bytes"},
    {"truncated", [](replay::Recording r) { return replay::Encode(r).substr(0, 200); }, {}, 2, "invalid "},
    {"not_a_replay", [](replay::Recording) { return std::string(5000, 'x'); }, {}, 2, "invalid not a replay"},
    {"empty", [](replay::Recording) { return std::string(); }, {}, 2, "invalid "},
};

class VerifierProgram : public testing::TestWithParam<Case> {};

TEST_P(VerifierProgram, AnswersOneLineWithItsExitCode) {
  const std::string run = RecordRun(600);
  ASSERT_FALSE(run.empty());
  const Case& c = GetParam();
  const VerifyResult r = RunVerifyProgram(c.make(DecodeOrFail(run)), c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.line;
  EXPECT_EQ(r.line.rfind(c.lineStart, 0), 0u) << r.line;
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifierProgram, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(VerifierProgram, VerifiedLineCarriesTheReplayedScoreAndDigest) {
  const replay::Recording rec = DecodeOrFail(RecordRun(600));
  const VerifyResult r = RunVerifyProgram(replay::Encode(rec));
  EXPECT_EQ(r.line, "verified " + std::to_string(rec.result.score) + " " + replay::DigestText(rec.result.digest));
}

TEST(VerifierProgram, ACampaignReplayMustCompleteItsLevel) {
  const VerifyResult completed = RunVerifyProgram(RecordRun(3000, {"--campaign"}));  // done after some 2,150 frames
  EXPECT_EQ(completed.exitCode, 0) << completed.line;
  const VerifyResult cut = RunVerifyProgram(RecordRun(300, {"--campaign"}));
  EXPECT_EQ(cut.exitCode, 2) << cut.line;
  EXPECT_EQ(cut.line, "invalid the replay does not complete campaign level 1");
}

// A run flown in slow motion from its start (a modified game at half the time scale),
// every frame time a real sixtieth: it plays again to its own result, but no run of the
// game is flown so.
TEST(VerifierProgram, ARunFlownInSlowMotionIsRefused) {
  const VerifyResult r = RunVerifyProgram(RecordRun(600, {"--time-scale", "0.5"}));
  EXPECT_EQ(r.exitCode, 2) << r.line;
  EXPECT_EQ(r.line, "invalid the run starts at time scale 0.5; the game flies at 1");
}

// vaylo-verify with its heap and other private memory limited to `mb` megabytes
// (RLIMIT_DATA; a replay of an hour, played, needs some 30). The sanitizers' builds
// reserve far more than they use: there it runs without the limit, and only the answers
// are checked.
VerifyResult RunVerifyProgramWithin(const std::string& input, int mb) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)mb;
  return RunVerifyProgram(input);
#else
  VerifierLimits limits;
  limits.memoryMb = 0;
  limits.wallSeconds = limits.cpuSeconds = 120;
  const std::string shell = "ulimit -d " + std::to_string(mb * 1024) + " && exec \"$0\" --assets \"$1\"";
  const VerifierRun run =
      RunVerifier("/bin/sh", {"-c", shell, VerifierBinary(), SourceDir() + "/assets"}, input, limits);
  return {run.exitCode, run.line};
#endif
}

// A small file that unpacks to tens of megabytes (frames far past the limit, or a payload
// far larger than its frames can fill) is refused from its frame count, before anything
// is unpacked: the verifier answers it within the memory that plays a real run.
TEST(VerifierProgram, AFileClaimingHugeContentsIsRefusedBeforeItIsUnpacked) {
  const std::string run = RecordRun(600);
  ASSERT_FALSE(run.empty());
  const VerifyResult real = RunVerifyProgramWithin(run, 48);
  ASSERT_EQ(real.exitCode, 0) << real.line;
  const std::string noPressesNoPath = U32(0) + U32(0);
  struct Case {
    const char* name;
    std::string raw;
    const char* line;
  };
  const Case cases[] = {
      {"two_million_frames", U32(2'000'000) + std::string(2'000'000, '\0') + noPressesNoPath,
       "invalid 2000000 frames, more than the 216000 a replay may have"},
      {"sixty_megabytes_after_a_thousand_frames",
       U32(1000) + std::string(1000, '\0') + noPressesNoPath + std::string(60u << 20, '\0'),
       "invalid payload too large for its 1000 frames"},
      {"four_billion_frames", U32(0xFFFFFFFFu), "invalid too many frames"},
  };
  for (const Case& c : cases) {
    const std::string file = WithRawPayload(run, c.raw);
    ASSERT_LT(file.size(), 200'000u) << c.name;
    const VerifyResult r = RunVerifyProgramWithin(file, 48);
    EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.line;
    EXPECT_EQ(r.line, c.line) << c.name;
  }
}

}  // namespace
}  // namespace vs::test
