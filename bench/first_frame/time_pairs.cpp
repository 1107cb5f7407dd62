// Times two commands as whole processes, interleaved: each round runs the baseline and
// the subject alternately (each first in half of the pairs), takes the median of each,
// and reports their ratio; the summary is the min/median/max of the per-round ratios,
// with the load average beside it.
// With --first-frame, a run is timed from its start to the first byte it writes on the
// descriptor named by $VAYLO_FIRST_FRAME_FD (its first presented frame), not to its exit.
//   time_pairs [--rounds N] [--runs M] [--label TEXT] [--first-frame] -- BASELINE ARGS... -- SUBJECT ARGS...
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool g_firstFrame = false;

// Milliseconds from spawn to exit (or to the first frame); negative when the command
// failed or never reported a frame.
double RunOnce(const std::vector<char*>& argv) {
  int pipeFds[2] = {-1, -1};
  if (g_firstFrame && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (g_firstFrame) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);  // dup2 clears close-on-exec
    setenv("VAYLO_FIRST_FRAME_FD", "3", 1);
  }
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  auto t1 = t0;
  bool framed = false;
  if (g_firstFrame) {
    close(pipeFds[1]);
    char byte = 0;
    if (rc == 0) framed = read(pipeFds[0], &byte, 1) == 1;
    t1 = std::chrono::steady_clock::now();
    close(pipeFds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!g_firstFrame) t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || (g_firstFrame && !framed)) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, runs = 9;
  std::string label = "subject";
  std::vector<std::vector<char*>> cmds;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--first-frame") == 0) {
      g_firstFrame = true;
      continue;
    }
    if (i + 1 >= argc) break;
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--label") == 0) label = argv[++i];
  }
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      if (!cmds.empty()) cmds.back().push_back(nullptr);
      cmds.emplace_back();
    } else if (!cmds.empty()) {
      cmds.back().push_back(argv[i]);
    }
  }
  if (!cmds.empty()) cmds.back().push_back(nullptr);
  if (cmds.size() != 2 || cmds[0].size() < 2 || cmds[1].size() < 2 || rounds < 1 || runs < 1) {
    std::fprintf(stderr, "usage: time_pairs [--rounds N] [--runs M] [--label TEXT] [--first-frame] -- BASELINE... -- SUBJECT...\n");
    return 2;
  }
  // One unmeasured run of each warms the page cache.
  for (auto& c : cmds)
    if (RunOnce(c) < 0) {
      std::fprintf(stderr, "time_pairs: %s failed\n", c[0]);
      return 1;
    }
  std::vector<double> ratios, bases, subjects;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> base, subject;
    for (int k = 0; k < runs; ++k) {
      // Which of the two goes first alternates: the one run right after the other
      // program starts in its wake (its exit, caches holding the other's pages) and was
      // measured 5-8 % slower whichever it was.
      double b = 0, s = 0;
      if (k % 2 == 0) {
        b = RunOnce(cmds[0]);
        s = RunOnce(cmds[1]);
      } else {
        s = RunOnce(cmds[1]);
        b = RunOnce(cmds[0]);
      }
      if (b < 0 || s < 0) {
        std::fprintf(stderr, "time_pairs: a run failed\n");
        return 1;
      }
      base.push_back(b);
      subject.push_back(s);
    }
    const double mb = Median(base), ms = Median(subject);
    bases.push_back(mb);
    subjects.push_back(ms);
    ratios.push_back(ms / mb);
    std::printf("  round %d: baseline %.1f ms, %s %.1f ms, ratio %.2f (load %s)\n", r + 1, mb, label.c_str(), ms,
                ms / mb, Load().c_str());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("%s: %.1f ms vs %.1f ms; ratio min %.2f median %.2f max %.2f (load %s)\n", label.c_str(),
              Median(subjects), Median(bases), ratios.front(), Median(ratios), ratios.back(), Load().c_str());
  return 0;
}
