// The processes of this machine as /proc shows them: how the guard and the clean-up after an
// engine find the processes an engine left outside its process group.
#pragma once

#include <sys/types.h>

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

// Whether the environment `pid` was started with holds `entry` ("NAME=value") whole. False for
// a process we may not look into.
bool environment_holds(pid_t pid, std::string_view entry);

}  // namespace vantorelle::platform
