// Checking a large opening file on several threads at once.
//
// The file is cut into byte ranges that each begin where a reading from the start would begin a
// line (EPD) or a game (PGN); every range is read and checked on a thread of its own, and the
// readers put the ranges' results back together in file order, so that the list and the first
// failure are what one reading from the start would have given.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "error.hpp"
#include "openings/source_file.hpp"
#include "util/packed_numbers.hpp"

namespace vantorelle {

// How a book file is cut for checking. The defaults suit every caller; tests cut small files into
// many ranges to see the pieces put back together.
struct BookSplit {
  std::size_t threads = 0;            // threads at most; 0: one per CPU the process may use
  std::uint64_t min_range = 1 << 20;  // bytes a range has at least
  // Ranges a thread has to take on average: a thread that the machine holds back leaves its
  // ranges to the others instead of keeping them all waiting for its one share.
  std::size_t ranges_per_thread = 4;
};

// The threads a split asks for.
std::size_t split_threads(const BookSplit& split);

struct ByteRange {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// Where the first range that may begin at or after `offset` begins, or nothing when no place near
// enough is found (or the file cannot be read there: the range before then reads on and meets the
// failure itself).
using RangeStart = std::function<std::optional<std::uint64_t>(std::uint64_t offset)>;

// Ranges in file order covering the whole source, cut near equal shares of its size, as many as
// the split's threads take together.
std::vector<ByteRange> cut_source(const OpeningSource& source, const BookSplit& split,
                                  const RangeStart& start_at_or_after);

// The offset just past the first line feed at or after `offset`.
std::optional<std::uint64_t> next_line_start(const OpeningSource& source, std::uint64_t offset);

// The first range in file order that failed so far, so that the ranges after it stop reading:
// what they would find can no longer count.
class FirstFailure {
 public:
  void note(std::size_t range) {
    std::size_t first = first_.load(std::memory_order_relaxed);
    while (range < first && !first_.compare_exchange_weak(first, range)) {
    }
  }
  bool before(std::size_t range) const { return first_.load(std::memory_order_relaxed) < range; }

 private:
  std::atomic<std::size_t> first_{static_cast<std::size_t>(-1)};
};

// Calls `work(i)` for every range i on up to `threads` threads (the caller's among them), each
// taking the next range not yet taken, in file order, and returns when all are done.
void check_side_by_side(std::size_t ranges, std::size_t threads,
                        const std::function<void(std::size_t)>& work);

// The offsets the ranges' checks found, read in range order as one list. Each range keeps its own
// list: joined into one, a million offsets would be written again into fresh memory, which costs
// more than the few ranges looked through to find one.
class RangeOffsets {
 public:
  RangeOffsets() = default;

  // The ranges' lists in file order.
  explicit RangeOffsets(std::vector<PackedNumbers> parts);

  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }

  // The offset at `i`, below size().
  std::uint64_t operator[](std::size_t i) const;

 private:
  std::vector<PackedNumbers> parts_;  // none empty
  std::vector<std::size_t> ends_;     // the offsets before the end of each part
};

// The offsets the ranges' checks found, taken from each range's check.
template <typename Check>
RangeOffsets join_in_order(std::vector<Check>& checks, PackedNumbers Check::*offsets) {
  std::vector<PackedNumbers> parts;
  parts.reserve(checks.size());
  for (Check& check : checks) parts.push_back(std::move(check.*offsets));
  return RangeOffsets(std::move(parts));
}

}  // namespace vantorelle
