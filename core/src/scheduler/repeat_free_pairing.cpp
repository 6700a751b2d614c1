/*
 * Finds a pairing with no pair repeated by depth-first search. The top entry left is tried against
 * each lower one in ranking order, and the pair is pushed onto a shared list. The rest is then
 * searched, and the pair is popped when that fails. One budget, held by reference, is drawn down
 * by every level.
 */
#include "scheduler/repeat_free_pairing.hpp"

#include <algorithm>

namespace vantorelle {
namespace {

// Extends `chosen` to a complete pairing of `ranking`; true once one is accepted.
bool extend_repeat_free_pairing(std::span<const std::uint64_t> ranking,
                                const std::set<ParticipantPair>& played, std::uint32_t& budget,
                                const PairingFilter& accept, std::vector<ParticipantPair>& chosen) {
  // Fewer than two left means the pairing is complete, with a lone entry left unpaired; an empty
  // filter accepts it.
  if (ranking.size() < 2) return !accept || accept(chosen);
  const std::uint64_t first = ranking.front();
  for (std::size_t i = 1; i < ranking.size(); ++i) {
    if (budget == 0) return false;
    --budget;
    const std::uint64_t second = ranking[i];
    if (played.contains(std::minmax(first, second))) continue;
    std::vector<std::uint64_t> rest(ranking.begin() + 1, ranking.end());
    // `rest` begins at ranking[1], so the opponent at ranking[i] sits at i - 1: ranking 5,7,9,3
    // with i = 2 leaves 7,3.
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i - 1));
    chosen.emplace_back(first, second);
    if (extend_repeat_free_pairing(rest, played, budget, accept, chosen)) return true;
    chosen.pop_back();
  }
  return false;
}

}  // namespace

std::optional<std::vector<ParticipantPair>> find_repeat_free_pairing(
    std::span<const std::uint64_t> ranking, const std::set<ParticipantPair>& played,
    std::uint32_t& budget, const PairingFilter& accept) {
  std::vector<ParticipantPair> chosen;
  if (!extend_repeat_free_pairing(ranking, played, budget, accept, chosen)) return std::nullopt;
  return chosen;
}

}  // namespace vantorelle
