// Reading a file line by line in fixed-size chunks, so that a file of any size is read in the
// memory of its longest line, with the byte offset at which each line starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/io_result.hpp"

namespace vantorelle::platform {

struct FileLine {
  std::uint64_t start = 0;  // offset of its first byte
  std::string_view text;    // without its line feed; valid only during the visit
  bool ended = false;       // a line feed follows it
};

// Returns false to stop the reading after this line.
using LineVisitor = std::function<bool(const FileLine&)>;

// The reading size that suits a whole file.
inline constexpr std::size_t kFileChunk = 65536;

// Hands out the lines of the bytes [from, end) of the open file `fd` in order, reading `chunk`
// bytes at a time (a line may be longer); a last line without its line feed is handed out too.
// Stops early when the visitor says so.
IoResult<void> for_each_line(int fd, std::uint64_t from, std::uint64_t end,
                                       const LineVisitor& visit, std::size_t chunk = kFileChunk);

}  // namespace vantorelle::platform
