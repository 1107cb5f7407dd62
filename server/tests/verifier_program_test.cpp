// vaylo-verify on real recorded runs and on what a hostile client could send: one line
// and one exit code a case, never a crash, and nothing played that it must refuse first.
#include <gtest/gtest.h>

#include <functional>

#include "replay/frame_rules.h"
#include "server/tests/recorded_runs.h"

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

}  // namespace
}  // namespace vs::test
