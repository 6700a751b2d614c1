#include "scheduler/repeat_free_pairing.hpp"

#include <algorithm>

namespace vantorelle {

std::optional<std::vector<ParticipantPair>> find_repeat_free_pairing(
    std::span<const std::uint64_t> ranking, const std::set<ParticipantPair>& played,
    std::uint32_t& budget) {
  if (ranking.size() < 2) return std::vector<ParticipantPair>{};
  const std::uint64_t first = ranking.front();
  for (std::size_t i = 1; i < ranking.size(); ++i) {
    if (budget == 0) return std::nullopt;
    --budget;
    const std::uint64_t second = ranking[i];
    if (played.contains(std::minmax(first, second))) continue;
    std::vector<std::uint64_t> rest(ranking.begin() + 1, ranking.end());
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i - 1));
    auto pairs = find_repeat_free_pairing(rest, played, budget);
    if (pairs) {
      pairs->insert(pairs->begin(), {first, second});
      return pairs;
    }
  }
  return std::nullopt;
}

}  // namespace vantorelle
