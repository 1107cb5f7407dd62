// A verifier child runs at a lower CPU priority than the server that starts it, so the
// request threads go first on cores they share with verifications.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "server/replays/verifier_process.h"

namespace vs {
namespace {

struct NiceCase {
  int added;
};

class VerifierPriority : public testing::TestWithParam<NiceCase> {};

// `nice` without arguments prints the niceness it runs at: the child's, after the setting.
TEST_P(VerifierPriority, ChildRunsAtTheCallersNicenessPlusTheSetting) {
  const int own = getpriority(PRIO_PROCESS, 0);
  VerifierLimits limits;
  limits.niceness = GetParam().added;
  limits.memoryMb = 0;  // the sanitizers' builds reserve far more address space than they use
  const VerifierRun run = RunVerifier("/usr/bin/nice", {}, "", limits);
  ASSERT_EQ(run.end, VerifierRun::End::Answered) << run.detail;
  EXPECT_EQ(run.line, std::to_string(std::min(19, own + GetParam().added)));
}

INSTANTIATE_TEST_SUITE_P(Settings, VerifierPriority, testing::Values(NiceCase{0}, NiceCase{10}, NiceCase{19}),
                         [](const testing::TestParamInfo<NiceCase>& i) { return "plus" + std::to_string(i.param.added); });

}  // namespace
}  // namespace vs
