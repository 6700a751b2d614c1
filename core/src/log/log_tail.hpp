// Reading a log file's lines backwards from its end, so that the state of a log of any size is
// decided from its last lines alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/io_result.hpp"

namespace vantorelle {

struct TailLine {
  uint64_t start = 0;  // offset of the line's first byte
  std::string text;    // without the "\n" that ends it
};

// The line that ends at `end` (exclusive): it starts after the last "\n" before `end`, or at the
// start of the file.
platform::IoResult<TailLine> line_ending_at(int fd, uint64_t end);

}  // namespace vantorelle
