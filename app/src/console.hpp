// Writing the program's text to standard output and standard error. A stream that cannot be
// written (a closed pipe, a full disk) loses the text; the program carries on, remembers the
// first loss, and main turns it into a failed exit status.
#pragma once

#include <optional>
#include <string_view>

#include "error.hpp"

namespace vantorelle {

void print_out(std::string_view text);
void print_err(std::string_view text);

// Writes out whatever the streams still hold; a failure counts as lost output.
void flush_console();

struct LostOutput {
  std::string_view stream;  // "standard output" or "standard error"
  IoError error;
};

// The first write to either stream that failed, if any did.
std::optional<LostOutput> lost_console_output();

}  // namespace vantorelle
