// A process's line in /proc/PID/stat, read through a descriptor held on it: the fields this
// program uses of it, found after the command name, which may hold any character.
//
// A descriptor opened on /proc/PID/stat names the process, not its number: once the process has
// ended and been waited for, every read through it fails, even after the number is given to
// another process. Until then (a zombie included) it reads the process's line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/fd.hpp"

namespace vantorelle::platform {

struct ProcStat {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  // The user and system time of the children it has waited for, in clock ticks.
  std::uint64_t waited_children_ticks = 0;
  // When it started, in clock ticks since the machine booted: with the number, what tells it
  // from a later process given the same number.
  std::uint64_t start_ticks = 0;
  pid_t session = 0;  // the leader of its session
  friend bool operator==(const ProcStat&, const ProcStat&) = default;
};

// The fields of one stat line; nothing for a line cut short or malformed.
std::optional<ProcStat> parse_proc_stat(std::string_view line);

// /proc/PID/stat opened for reading, without allocating; invalid when there is no such process.
UniqueFd open_proc_stat(pid_t pid);

// The line read now through `fd` (from open_proc_stat); nothing once its process has been
// waited for, for an invalid descriptor, and when the line cannot be read.
std::optional<ProcStat> read_proc_stat(int fd);

// Nanoseconds in one clock tick of the stat line's times.
std::uint64_t nanoseconds_per_tick();

}  // namespace vantorelle::platform
