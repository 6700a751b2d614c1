#include "platform/child_guard.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fd.hpp"
#include "platform/process_scan.hpp"

namespace vantorelle::platform {
namespace {

// Our end of the pipe to the guard; -1 without a guard. Each message is one GuardMessage. Writes
// of this size to a pipe are atomic, so threads need no lock.
std::atomic<int> guard_fd{-1};

struct GuardMessage {
  // A positive process group to guard, or a negated one to release.
  std::int32_t group;
  // Of a group to guard: how long it is given to end after SIGTERM; 0 kills it at once.
  std::int32_t grace_ms;
};

// How often the guard looks whether the groups it asked to end are gone.
constexpr std::chrono::milliseconds kGraceCheck{20};

// Whether the guard value `value` names the run `mark`.
bool names_run(std::string_view value, std::string_view mark) {
  for (;;) {
    auto comma = value.find(',');
    if (value.substr(0, comma) == mark) return true;
    if (comma == std::string_view::npos) return false;
    value.remove_prefix(comma + 1);
  }
}

// Our children that are not reaped yet (each leads its own group), and the guard. Guarded by
// `table_mutex`.
std::recursive_mutex table_mutex;
std::vector<pid_t> own_children;
pid_t guard_pid = -1;
std::atomic<bool> adopts{false};

// Rounds of killing before the guard or the clean-up gives up on processes that keep forking.
constexpr int kKillRounds = 64;

// Kills every process but this one whose guard entry names the run `mark`; again while any was
// found, since a process may fork while it is being killed.
void kill_marked(const std::string& mark) {
  const pid_t self = ::getpid();
  for (int round = 0; round < kKillRounds; ++round) {
    bool found = false;
    for (const ProcessEntry& process : list_processes()) {
      if (process.pid == self) continue;
      auto value = environment_value(process.pid, kGuardVariable);
      if (!value || !names_run(*value, mark)) continue;
      ::kill(process.pid, SIGKILL);
      found = true;
    }
    if (!found) return;
  }
}

void tell_guard(GuardMessage message) {
  int fd = guard_fd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  // A guard that is gone cannot be helped; the program goes on without it.
  while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
  }
}

// The guard's whole life: it holds nothing of ours but the pipe, ignores the signals a terminal
// or a service manager sends to our group, and ends only when the pipe closes.
[[noreturn]] void run_guard(int read_fd, const std::string& mark) {
  ::prctl(PR_SET_NAME, kGuardProcessName);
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

  std::vector<GuardMessage> groups;
  GuardMessage messages[256];
  for (;;) {
    ssize_t n = ::read(pipe_fd, messages, sizeof messages);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(GuardMessage)); ++i) {
      if (messages[i].group > 0) {
        groups.push_back(messages[i]);
      } else if (auto at = std::ranges::find(groups, -messages[i].group, &GuardMessage::group);
                 at != groups.end()) {
        groups.erase(at);
      }
    }
  }
  std::chrono::milliseconds grace{0};
  for (const GuardMessage& group : groups) {
    ::kill(-group.group, group.grace_ms > 0 ? SIGTERM : SIGKILL);
    grace = std::max(grace, std::chrono::milliseconds(group.grace_ms));
  }
  // Only the gently asked groups still concern us. A group is dropped as soon as it is gone: its
  // leader is reaped by init meanwhile, so its number may soon name an unrelated group.
  std::erase_if(groups, [](const GuardMessage& g) { return g.grace_ms == 0; });
  const auto drop_ended = [&] {
    std::erase_if(groups,
                  [](const GuardMessage& g) { return ::kill(-g.group, 0) != 0 && errno == ESRCH; });
  };
  const auto give_up = std::chrono::steady_clock::now() + grace;
  for (drop_ended(); !groups.empty() && std::chrono::steady_clock::now() < give_up; drop_ended()) {
    std::this_thread::sleep_for(kGraceCheck);
  }
  for (const GuardMessage& group : groups) ::kill(-group.group, SIGKILL);
  // What left its group: by the time we get here its parents may be dead and it reparented.
  kill_marked(mark);
  ::_exit(0);
}

}  // namespace

IoResult<void> start_child_guard() {
  if (guard_fd.load() >= 0) return {};
  auto pipe = make_pipe();
  if (!pipe) return std::unexpected(pipe.error());
  auto started = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string mark = std::to_string(::getpid()) + ":" + std::to_string(started);
  const std::string variable(kGuardVariable);
  const char* above = std::getenv(variable.c_str());
  const std::string value = above && *above ? std::string(above) + "," + mark : mark;
  // Before any thread exists, so changing the environment races with nothing.
  ::setenv(variable.c_str(), value.c_str(), 1);
  pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(IoError::last_os_error());
  if (pid == 0) {
    pipe->write_end.reset();
    run_guard(pipe->read_end.get(), mark);
  }
  guard_pid = pid;
  guard_fd.store(pipe->write_end.release());
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) adopts.store(true);
  return {};
}

std::unique_lock<std::recursive_mutex> hold_child_table() {
  return std::unique_lock(table_mutex);
}

void guard_process_group(pid_t pgid, std::chrono::milliseconds stop_grace) {
  {
    std::lock_guard lock(table_mutex);
    own_children.push_back(pgid);
  }
  const auto grace_ms = std::clamp<std::chrono::milliseconds::rep>(
      stop_grace.count(), 0, std::numeric_limits<std::int32_t>::max());
  tell_guard(GuardMessage{static_cast<std::int32_t>(pgid), static_cast<std::int32_t>(grace_ms)});
}

void release_process_group(pid_t pgid) {
  tell_guard(GuardMessage{-static_cast<std::int32_t>(pgid), 0});
}

void child_reaped(pid_t pid) {
  {
    std::lock_guard lock(table_mutex);
    if (auto at = std::ranges::find(own_children, pid); at != own_children.end()) {
      own_children.erase(at);
    }
  }
  // What the child left outside its group was reparented to us as it died.
  end_adopted_processes();
}

void end_adopted_processes() {
  if (!adopts.load()) return;
  std::lock_guard lock(table_mutex);
  const pid_t self = ::getpid();
  auto ours = [](pid_t pid) { return std::ranges::find(own_children, pid) != own_children.end(); };
  for (int round = 0; round < kKillRounds; ++round) {
    bool ended = false;
    for (const ProcessEntry& process : list_own_children()) {
      // A member of a running child's group ends with that group.
      if (process.parent != self || process.pid == guard_pid || ours(process.pid) ||
          ours(process.group)) {
        continue;
      }
      ::kill(process.pid, SIGKILL);
      if (process.group == process.pid) ::kill(-process.pid, SIGKILL);
      int status = 0;
      while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
      }
      // Its own children are ours now: the next round takes them.
      ended = true;
    }
    if (!ended) return;
  }
}

}  // namespace vantorelle::platform
