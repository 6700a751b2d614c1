// This program's own process id, as other processes see it.
#pragma once

#include <cstdint>

namespace vantorelle::platform {

uint32_t current_process_id();

}  // namespace vantorelle::platform
