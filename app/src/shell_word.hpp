// A word of a command line the program prints for its user to run (how to continue a stopped
// run), written so that a POSIX shell reads it back as it is.
#pragma once

#include <string>
#include <string_view>

namespace vantorelle {

// As it is when it holds only characters no shell treats specially, else in single quotes.
std::string shell_word(std::string_view word);

}  // namespace vantorelle
