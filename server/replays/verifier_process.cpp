// fork/exec of the verifier with pipes both ways, poll() for input, output and the wall
// clock, wait4() for how it ended and the CPU time it used.
#include "server/replays/verifier_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vs {

namespace {

constexpr std::size_t kMaxOutput = 4096;

void CloseBoth(int fds[2]) {
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
}

}  // namespace

VerifierRun RunVerifier(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                        const VerifierLimits& limits, const std::function<void(pid_t)>& onStart) {
  VerifierRun run;
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    CloseBoth(in);
    CloseBoth(out);
    run.detail = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  // Everything the child needs is made before fork: after it, only calls that are safe
  // in the child of a threaded process.
  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds);
  const rlimit cpuLimit{cpu, cpu + 1};
  const rlimit memLimit{static_cast<rlim_t>(limits.memoryMb) << 20, static_cast<rlim_t>(limits.memoryMb) << 20};

  const int niceness = getpriority(PRIO_PROCESS, 0);  // the calling thread's, which the child starts with

  const pid_t pid = fork();
  if (pid < 0) {
    CloseBoth(in);
    CloseBoth(out);
    run.detail = std::string("cannot start the verifier: ") + std::strerror(errno);
    return run;
  }
  if (pid == 0) {
    if (limits.niceness > 0) setpriority(PRIO_PROCESS, 0, std::min(19, niceness + limits.niceness));
    setrlimit(RLIMIT_CPU, &cpuLimit);
    if (limits.memoryMb > 0) setrlimit(RLIMIT_AS, &memLimit);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // Nothing of the server (its sockets, its database) reaches the verifier; standard
    // error stays the server's (the verifier's own messages).
    close_range(3, ~0U, 0);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (onStart) onStart(pid);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  std::string output;
  bool overWall = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      overWall = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    const int n = poll(fds, inFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = write(inFd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();  // it stopped reading
      if (written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[1024];
      const ssize_t r = read(out[0], buf, sizeof buf);
      if (r == 0) break;  // it closed its output: it is ending
      if (r > 0 && output.size() < kMaxOutput) output.append(buf, static_cast<std::size_t>(r));
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);

  int status = 0;
  rusage usage{};
  // After its output closed the child ends by itself; the wall clock still holds.
  for (;;) {
    const pid_t w = wait4(pid, &status, WNOHANG, &usage);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      overWall = true;
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    usleep(2000);
  }
  const double cpuUsed = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.line = output.substr(0, output.find('\n'));
  if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
    if (run.exitCode >= 0 && run.exitCode <= 3 && !run.line.empty()) {
      run.end = VerifierRun::End::Answered;
      return run;
    }
    run.detail = "the verifier failed (exit " + std::to_string(run.exitCode) + ")" +
                 (run.line.empty() ? std::string() : ": " + run.line);
    return run;
  }
  const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (overWall) {
    run.end = VerifierRun::End::OverLimit;
    run.detail = "the replay took longer than the verifier's " + std::to_string(limits.wallSeconds) + " s";
  } else if (sig == SIGXCPU || (sig == SIGKILL && cpuUsed >= static_cast<double>(limits.cpuSeconds))) {
    run.end = VerifierRun::End::OverLimit;
    run.detail = "the replay took more than the verifier's " + std::to_string(limits.cpuSeconds) + " s of CPU time";
  } else {
    run.detail = "the verifier died of signal " + std::to_string(sig);
  }
  return run;
}

}  // namespace vs
