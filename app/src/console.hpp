// Writing the program's text to standard output and standard error. A stream that cannot be
// written (a closed pipe) loses the text; the program carries on to its exit status.
#pragma once

#include <string_view>

namespace vantorelle {

void print_out(std::string_view text);
void print_err(std::string_view text);

}  // namespace vantorelle
