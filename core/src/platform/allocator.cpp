#include "platform/allocator.hpp"

#include <malloc.h>

#include <cstdlib>

namespace vantorelle::platform {

void share_allocator_arena() {
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
  // On failure the allocator keeps its defaults, which only cost memory.
  (void)::mallopt(M_ARENA_MAX, 1);
}

}  // namespace vantorelle::platform
