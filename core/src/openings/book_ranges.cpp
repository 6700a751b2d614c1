#include "openings/book_ranges.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/file_io.hpp"

namespace vantorelle {

std::vector<ByteRange> cut_source(const OpeningSource& source, const BookSplit& split,
                                  const RangeStart& start_at_or_after) {
  const std::size_t threads =
      split.threads != 0 ? split.threads : std::max(1U, std::thread::hardware_concurrency());
  const std::uint64_t min_range = std::max<std::uint64_t>(split.min_range, 1);
  const std::uint64_t parts =
      std::clamp<std::uint64_t>(source.size / min_range, 1, static_cast<std::uint64_t>(threads));
  std::vector<ByteRange> ranges;
  std::uint64_t from = 0;
  for (std::uint64_t part = 1; part < parts; ++part) {
    const std::uint64_t share = source.size / parts * part;
    if (share <= from) continue;
    const std::optional<std::uint64_t> start = start_at_or_after(share);
    if (!start || *start <= from || *start >= source.size) continue;
    ranges.push_back(ByteRange{.from = from, .to = *start});
    from = *start;
  }
  ranges.push_back(ByteRange{.from = from, .to = source.size});
  return ranges;
}

std::optional<std::uint64_t> next_line_start(const OpeningSource& source, std::uint64_t offset) {
  std::array<char, 4096> buffer;
  while (offset < source.size) {
    auto n = platform::read_at(source.fd.get(), offset, std::span(buffer));
    if (!n || *n == 0) return std::nullopt;
    const std::string_view bytes(buffer.data(), *n);
    if (const std::size_t feed = bytes.find('\n'); feed != std::string_view::npos) {
      return offset + feed + 1;
    }
    offset += *n;
  }
  return std::nullopt;
}

void check_side_by_side(std::size_t ranges, const std::function<void(std::size_t)>& work) {
  if (ranges == 0) return;
  std::vector<std::jthread> threads;
  threads.reserve(ranges - 1);
  std::size_t started = 0;
  // A thread that cannot be had leaves its range, and those after it, to the caller's thread.
  for (; started + 1 < ranges; ++started) {
    try {
      threads.emplace_back([&work, started] { work(started); });
    } catch (const std::system_error&) {
      break;
    }
  }
  for (std::size_t i = started; i < ranges; ++i) work(i);
}

}  // namespace vantorelle
