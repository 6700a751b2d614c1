// This program's own process id, as other processes see it, and whether another id may still be
// a running copy of this program.
#pragma once

#include <cstdint>

namespace vantorelle::platform {

uint32_t current_process_id();

// False only when `pid` is certainly no running copy of this program: no such process, a process
// running another executable that is no build of this program, or this very process (which has
// made nothing yet when it asks). A copy installed at another path, or another version, counts
// as this program. True when it cannot tell (a process of another user).
bool may_be_running_this_program(uint32_t pid);

}  // namespace vantorelle::platform
