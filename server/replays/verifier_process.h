// One run of the verifier program as a child process: the replay on its standard input,
// its one line read back, under limits of CPU time and address space (setrlimit) and of
// wall time (killed when over). Never run on a request thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vs {

struct VerifierLimits {
  int cpuSeconds = 30;
  int memoryMb = 1024;  // 0: no limit on the address space
  int wallSeconds = 60;
  // Added to the caller's niceness (at most 19): verification is background work, so a
  // verifier sharing cores with the request threads, or with anything else on the
  // machine, gives way to them.
  int niceness = 10;
};

struct VerifierRun {
  enum class End {
    Answered,   // exited with one of its verdicts (exit 0 to 3): `line` says which
    OverLimit,  // stopped for its CPU or wall time
    Failed,     // died of another signal, failed itself (exit 4) or said nothing we read
  };
  End end = End::Failed;
  int exitCode = -1;
  std::string line;    // its first line of output
  std::string detail;  // for Failed and OverLimit: what happened, for the log and the reason
};

// `onStart` gets the child's pid once it runs (so a stopping server can kill it). The
// caller ignores SIGPIPE (the server does): a verifier that stops reading early must not
// end the caller.
VerifierRun RunVerifier(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                        const VerifierLimits& limits, const std::function<void(pid_t)>& onStart = {});

}  // namespace vs
