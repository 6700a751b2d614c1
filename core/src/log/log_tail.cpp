/*
 * Finds a line's bounds by reading backwards in 8192-byte chunks: start_of_line looks for the
 * nearest "\n" before the end, and line_ending_at then reads the whole line in one read.
 */
#include "log/log_tail.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/file_io.hpp"

namespace vantorelle {
namespace {

constexpr uint64_t kChunk = 8192;

// The offset after the last "\n" before `end`, or 0.
platform::IoResult<uint64_t> start_of_line(int fd, uint64_t end) {
  std::array<char, kChunk> chunk;
  while (end > 0) {
    uint64_t from = end - std::min(end, kChunk);
    // Reads at most one chunk that ends at `end`: for end = 20000 this reads 11808..20000, then
    // 3616..11808, then 0..3616.
    auto n = platform::read_at(fd, from, std::span(chunk.data(), end - from));
    if (!n) return std::unexpected(n.error());
    std::string_view bytes(chunk.data(), *n);
    if (size_t nl = bytes.rfind('\n'); nl != std::string_view::npos) return from + nl + 1;
    end = from;
  }
  return 0;
}

}  // namespace

platform::IoResult<TailLine> line_ending_at(int fd, uint64_t end) {
  auto start = start_of_line(fd, end);
  if (!start) return std::unexpected(start.error());
  TailLine line{*start, std::string(end - *start, '\0')};
  auto n = platform::read_at(fd, line.start, line.text);
  if (!n) return std::unexpected(n.error());
  // Keeps only the bytes read_at returned, which may be fewer than asked for.
  line.text.resize(*n);
  return line;
}

}  // namespace vantorelle
