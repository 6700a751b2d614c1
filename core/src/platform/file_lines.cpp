/*
 * Splits a byte range of a file into lines by reading it with read_at into one reused chunk. A
 * line cut at a chunk boundary is stitched together in a string, so the visitor sees whole lines,
 * each with the offset of its first byte.
 */
#include "platform/file_lines.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_io.hpp"

namespace vantorelle::platform {
IoResult<void> for_each_line(int fd, std::uint64_t from, std::uint64_t end,
                                       const LineVisitor& visit, std::size_t chunk_size) {
  std::vector<char> chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, end - from)));
  std::string pending;  // a line that runs on into the next chunk
  std::optional<std::uint64_t> pending_start;
  for (std::uint64_t offset = from; offset < end;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, end - offset));
    auto n = read_at(fd, offset, std::span(chunk.data(), want));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    const std::string_view bytes(chunk.data(), *n);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t nl = bytes.find('\n', at);
      const std::string_view piece = bytes.substr(at, nl == std::string_view::npos ? nl : nl - at);
      if (!pending_start) pending_start = offset + at;
      // With chunk 4 and the bytes "ab\ncdefg\nh", "ab" is visited at 0. "c" and "defg" gather in
      // pending from offset 3 until the line feed in the third chunk, and "h" is handed out at 9
      // with ended false.
      if (nl == std::string_view::npos) {
        pending.append(piece);
        break;
      }
      bool go_on = true;
      if (pending.empty()) {
        go_on = visit({*pending_start, piece, true});
      } else {
        pending.append(piece);
        go_on = visit({*pending_start, pending, true});
        pending.clear();
      }
      if (!go_on) return {};
      pending_start.reset();
      at = nl + 1;
    }
    offset += *n;
  }
  if (pending_start) visit({*pending_start, pending, false});
  return {};
}

}  // namespace vantorelle::platform
