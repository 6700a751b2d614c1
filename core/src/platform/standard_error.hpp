// Standard error for the code below the program's console: the warnings it writes while the
// program goes on, and the failures it carries on after.
//
// The program hands this text to its console writer (set once, before any thread that writes
// here starts), which never holds a run back for a reader who is not reading and outlives a
// reader that is gone (`run 2>&1 | head`). Until one is set, and in programs that set none, the
// text goes straight to descriptor 2. Either way writing never throws and never fails the
// caller: text the stream does not take is lost, as the console loses it.
#pragma once

#include <string_view>

namespace vantorelle::platform {

using StandardErrorWriter = void (*)(std::string_view text);

// Where every later write_standard_error goes; nullptr: straight to descriptor 2 again.
void set_standard_error_writer(StandardErrorWriter writer);

// Writes `text`, whole lines, to standard error.
void write_standard_error(std::string_view text);

}  // namespace vantorelle::platform
