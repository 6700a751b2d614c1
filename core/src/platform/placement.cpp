#include "platform/placement.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vantorelle::platform {
namespace {

// The thread ids listed in /proc/PID/task.
IoResult<std::vector<pid_t>> list_threads(pid_t pid) {
  auto dir_path = fmt::format("/proc/{}/task", pid);
  DIR* dir = ::opendir(dir_path.c_str());
  if (dir == nullptr) return std::unexpected(IoError::last_os_error());
  std::vector<pid_t> tids;
  while (dirent* entry = ::readdir(dir)) {
    pid_t tid = 0;
    const char* name = entry->d_name;
    auto [end, ec] = std::from_chars(name, name + std::strlen(name), tid);
    if (ec == std::errc() && *end == '\0') tids.push_back(tid);
  }
  ::closedir(dir);
  return tids;
}

// Applies `apply` (returning 0 or -1 with errno) to every thread of `pid`. A thread can start
// while we walk the list, so the list is read again until a pass finds no new thread; a thread
// that ended meanwhile (ESRCH) is skipped.
IoResult<void> for_each_thread(pid_t pid, const std::function<int(pid_t)>& apply) {
  constexpr int kMaxPasses = 16;
  std::vector<pid_t> done;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    auto tids = list_threads(pid);
    if (!tids) return std::unexpected(tids.error());
    bool found_new = false;
    for (pid_t tid : *tids) {
      if (std::ranges::find(done, tid) != done.end()) continue;
      found_new = true;
      done.push_back(tid);
      if (apply(tid) != 0 && errno != ESRCH) return std::unexpected(IoError::last_os_error());
    }
    if (!found_new) return {};
  }
  return {};
}

}  // namespace

IoResult<cpu_set_t> make_cpu_set(std::span<const std::uint32_t> cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (auto cpu : cpus) {
    if (cpu > kMaxLogicalCpu) {
      return std::unexpected(IoError::custom(
          IoError::Kind::InvalidInput,
          fmt::format("logical CPU is outside the Linux CPU set (0-{})", kMaxLogicalCpu)));
    }
    CPU_SET(cpu, &set);
  }
  return set;
}

IoResult<void> set_process_affinity(pid_t pid, std::span<const std::uint32_t> cpus) {
  auto set = make_cpu_set(cpus);
  if (!set) return std::unexpected(set.error());
  return for_each_thread(pid,
                         [&](pid_t tid) { return ::sched_setaffinity(tid, sizeof *set, &*set); });
}

IoResult<void> set_group_nice(pid_t pgid, int nice) {
  if (::setpriority(PRIO_PGRP, static_cast<id_t>(pgid), nice) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return {};
}

int thread_nice() {
  // -1 is a nice value as well as the failure, which asking about oneself never meets.
  return ::getpriority(PRIO_PROCESS, 0);
}

}  // namespace vantorelle::platform
