/*
 * Kills every process in group `pgid` by sending SIGKILL to the negated id.
 */
#include "platform/process_group.hpp"

#include <csignal>

namespace vantorelle::platform {

void kill_process_group(pid_t pgid) {
  if (pgid > 0) ::kill(-pgid, SIGKILL);
}

}  // namespace vantorelle::platform
