#include "platform/process_id.hpp"

#include <unistd.h>

namespace vantorelle::platform {

uint32_t current_process_id() {
  return static_cast<uint32_t>(::getpid());
}

}  // namespace vantorelle::platform
