#include "platform/child_guard.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/fd.hpp"

namespace vantorelle::platform {
namespace {

// Our end of the pipe to the guard; -1 without a guard. Each message is one int32_t: a positive
// process group to guard, or a negated one to release. Writes of this size to a pipe are atomic,
// so threads need no lock.
std::atomic<int> guard_fd{-1};

void tell_guard(std::int32_t message) {
  int fd = guard_fd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  // A guard that is gone cannot be helped; the program goes on without it.
  while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
  }
}

// The guard's whole life: it holds nothing of ours but the pipe, ignores the signals a terminal
// or a service manager sends to our group, and ends only when the pipe closes.
[[noreturn]] void run_guard(int read_fd) {
  ::prctl(PR_SET_NAME, "vantorelle-guard");
  ::setpgid(0, 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    ::signal(sig, SIG_IGN);
  }
  int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) {
    if (null_fd >= 0 && fd != null_fd) ::dup2(null_fd, fd);
  }
  int pipe_fd = ::fcntl(read_fd, F_DUPFD, 3);
  if (pipe_fd < 0) ::_exit(1);
  ::syscall(SYS_close_range, 3u, static_cast<unsigned>(pipe_fd - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(pipe_fd + 1), ~0u, 0u);

  std::vector<pid_t> groups;
  std::int32_t messages[256];
  for (;;) {
    ssize_t n = ::read(pipe_fd, messages, sizeof messages);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(std::int32_t)); ++i) {
      if (messages[i] > 0) {
        groups.push_back(messages[i]);
      } else if (auto at = std::find(groups.begin(), groups.end(), -messages[i]);
                 at != groups.end()) {
        groups.erase(at);
      }
    }
  }
  for (pid_t group : groups) ::kill(-group, SIGKILL);
  ::_exit(0);
}

}  // namespace

IoResult<void> start_child_guard() {
  if (guard_fd.load() >= 0) return {};
  auto pipe = make_pipe();
  if (!pipe) return std::unexpected(pipe.error());
  pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(IoError::last_os_error());
  if (pid == 0) {
    pipe->write_end.reset();
    run_guard(pipe->read_end.get());
  }
  guard_fd.store(pipe->write_end.release());
  return {};
}

void guard_process_group(pid_t pgid) {
  tell_guard(static_cast<std::int32_t>(pgid));
}

void release_process_group(pid_t pgid) {
  tell_guard(-static_cast<std::int32_t>(pgid));
}

}  // namespace vantorelle::platform
