/*
 * Cuts an opening file into byte ranges that each start at a line start, runs a check for every
 * range on a pool of threads that includes the caller, and reads the per-range offset lists as one
 * list. The ranges come out of cut_source in file order and their indices drive
 * check_side_by_side, so RangeOffsets gets the range results in that same order.
 */
#include "openings/book_ranges.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/file_io.hpp"
#include "platform/host_info.hpp"

namespace vantorelle {

std::size_t split_threads(const BookSplit& split) {
  if (split.threads != 0) return split.threads;
  // The CPUs this process may run on, not the machine's: under `taskset -c 5` more threads than
  // one only take turns on the same CPU.
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, platform::logical_cpu_count()));
}

std::vector<ByteRange> cut_source(const OpeningSource& source, const BookSplit& split,
                                  const RangeStart& start_at_or_after) {
  // A ranges_per_thread of 0 counts as 1, so 8 threads at 4 each allow at most 32 ranges.
  const std::uint64_t most = static_cast<std::uint64_t>(split_threads(split)) *
                             std::max<std::size_t>(split.ranges_per_thread, 1);
  const std::uint64_t min_range = std::max<std::uint64_t>(split.min_range, 1);
  // A 10 MiB file with a 1 MiB minimum gives 10 parts. A file smaller than min_range, or an empty
  // one, gives 1 part, which skips the loop and leaves the single range {0, size}.
  const std::uint64_t parts = std::clamp<std::uint64_t>(source.size / min_range, 1, most);
  std::vector<ByteRange> ranges;
  std::uint64_t from = 0;
  for (std::uint64_t part = 1; part < parts; ++part) {
    const std::uint64_t share = source.size / parts * part;
    if (share <= from) continue;
    const std::optional<std::uint64_t> start = start_at_or_after(share);
    // A start that does not pass the previous cut, or that reaches the end, is dropped. That keeps
    // every range non-empty and ascending, though there may be fewer ranges than parts.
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
    // A failed or zero-byte read ends the search with nothing.
    if (!n || *n == 0) return std::nullopt;
    const std::string_view bytes(buffer.data(), *n);
    if (const std::size_t feed = bytes.find('\n'); feed != std::string_view::npos) {
      return offset + feed + 1;
    }
    offset += *n;
  }
  return std::nullopt;
}

void check_side_by_side(std::size_t ranges, std::size_t threads,
                        const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto take_ranges = [&] {
    for (std::size_t i = next++; i < ranges; i = next++) work(i);
  };
  // The caller counts as one of the threads, hence the minus one. With zero ranges no helper
  // starts and the caller's loop does nothing.
  const std::size_t helpers = std::min(ranges, std::max<std::size_t>(threads, 1)) - (ranges > 0);
  std::vector<std::jthread> started;
  started.reserve(helpers);
  // A thread that cannot be had leaves its share to those that run.
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      started.emplace_back(take_ranges);
    } catch (const std::system_error&) {
      break;
    }
  }
  // The jthreads join when `started` is destroyed on return, so this returns only after every work
  // call has ended.
  take_ranges();
}

RangeOffsets::RangeOffsets(std::vector<PackedNumbers> parts) {
  std::size_t total = 0;
  for (PackedNumbers& part : parts) {
    // Dropping empty parts makes ends_ strictly rising, so upper_bound always lands on the part
    // that holds i.
    if (part.size() == 0) continue;
    total += part.size();
    ends_.push_back(total);
    parts_.push_back(std::move(part));
  }
}

std::uint64_t RangeOffsets::operator[](std::size_t i) const {
  // Parts of 3 and 2 offsets give ends {3, 5}. For i = 4 the first end above 4 is ends_[1], which
  // reads parts_[1][1].
  const std::size_t part =
      static_cast<std::size_t>(std::ranges::upper_bound(ends_, i) - ends_.begin());
  return parts_[part][part == 0 ? i : i - ends_[part - 1]];
}

}  // namespace vantorelle
