// Names of threads as tools like top and gdb show them.
#pragma once

#include <string_view>

namespace vantorelle::platform {

// Names the calling thread. Linux keeps at most 15 bytes: a longer name is cut at the last
// whole UTF-8 character that fits.
void set_current_thread_name(std::string_view name);

}  // namespace vantorelle::platform
