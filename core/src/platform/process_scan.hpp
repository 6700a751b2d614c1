// The processes of this machine as /proc shows them: how the guard and the clean-up after an
// engine find the processes an engine left outside its process group.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle::platform {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process listed now; one that ends while the list is read is left out.
std::vector<ProcessEntry> list_processes();

// The children of this process (of any of its threads), adopted ones included, as the kernel
// lists them (/proc/self/task/*/children), without reading every process of the machine; every
// process, as list_processes gives them, where the kernel keeps no such list.
std::vector<ProcessEntry> list_own_children();

// The children of process `pid` (of any of its threads) as the kernel lists them
// (/proc/PID/task/*/children); none for a process that has ended, and where the kernel keeps no
// such lists.
std::vector<pid_t> child_pids(pid_t pid);

// The value of `name` in the environment `pid` was started with; nothing when it has none, and
// for a process we may not look into.
std::optional<std::string> environment_value(pid_t pid, std::string_view name);

}  // namespace vantorelle::platform
