#include "host/games_in_play.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "util/saturating.hpp"

namespace vantorelle {
namespace {

// How many sums the search of the reachable totals may form before it settles for the bound.
constexpr std::uint64_t kSearchBudget = std::uint64_t{1} << 22;

// The sizes of the games that fit `limit`, ascending and each once: the declared memory of every
// two participants that meet, or of a lone one.
std::vector<std::uint64_t> game_sizes(std::span<const std::uint64_t> estimates_mb,
                                      const Meetings& meetings, std::uint64_t limit) {
  std::vector<std::uint64_t> sizes;
  if (estimates_mb.size() == 1 && estimates_mb.front() <= limit) {
    sizes.push_back(estimates_mb.front());
  }
  for (std::size_t i = 0; i < estimates_mb.size(); ++i) {
    for (std::size_t j = i + 1; j < estimates_mb.size(); ++j) {
      if (!meetings.may_meet(i, j)) continue;
      const std::uint64_t size = saturating_add(estimates_mb[i], estimates_mb[j]);
      if (size <= limit) sizes.push_back(size);
    }
  }
  std::ranges::sort(sizes);
  sizes.erase(std::ranges::unique(sizes).begin(), sizes.end());
  return sizes;
}

// The largest total of at most `games` games of `sizes` within `limit`; nothing when there are
// too many totals to go through.
std::optional<std::uint64_t> largest_total(std::span<const std::uint64_t> sizes,
                                           std::uint64_t games, std::uint64_t limit) {
  std::vector<std::uint64_t> totals = {0};
  std::vector<std::uint64_t> next;
  std::uint64_t largest = 0;
  std::uint64_t work = 0;
  for (std::uint64_t k = 0; k < games && !totals.empty(); ++k) {
    work = saturating_add(work, saturating_mul<std::uint64_t>(totals.size(), sizes.size()));
    if (work > kSearchBudget) return std::nullopt;
    next.clear();
    for (std::uint64_t total : totals) {
      for (std::uint64_t size : sizes) {
        if (size > limit - total) break;
        next.push_back(total + size);
      }
    }
    std::ranges::sort(next);
    next.erase(std::ranges::unique(next).begin(), next.end());
    if (!next.empty()) largest = next.back();
    totals.swap(next);
  }
  return largest;
}

}  // namespace

GamesInPlay games_in_play(std::span<const std::uint64_t> estimates_mb, const Meetings& meetings,
                          std::uint64_t concurrency, std::optional<std::uint64_t> max_memory_mb) {
  const std::uint64_t workers = std::max<std::uint64_t>(concurrency, 1);
  const std::uint64_t limit = max_memory_mb.value_or(std::numeric_limits<std::uint64_t>::max());
  const std::vector<std::uint64_t> sizes = game_sizes(estimates_mb, meetings, limit);
  if (sizes.empty()) return {};
  if (!max_memory_mb) return {workers, saturating_mul(workers, sizes.back())};
  const std::uint64_t games = std::min(workers, limit / std::max<std::uint64_t>(sizes.front(), 1));
  const std::optional<std::uint64_t> total = largest_total(sizes, games, limit);
  return {games, total ? *total : std::min(limit, saturating_mul(games, sizes.back()))};
}

}  // namespace vantorelle
