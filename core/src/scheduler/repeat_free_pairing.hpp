// The repeat-free pairing of the legacy Swiss system: a depth-first search in ranking order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "scheduler/game_job.hpp"

namespace vantorelle {

// Candidate opponents the search of one legacy Swiss pairing may try.
inline constexpr std::uint32_t kRepeatFreeSearchBudget = 50000;

// Whether the search may settle on a complete pairing; the search goes on past one refused.
using PairingFilter = std::function<bool(std::span<const ParticipantPair>)>;

// Pairs (first, second) covering `ranking` (one entry left over when the count is odd) with no pair
// in `played`. The first pair joins the top-ranked entry with the highest-ranked opponent that
// still lets the rest be paired, and so on down; with `accept`, the first such pairing in that
// order that it accepts. Every candidate opponent tried, at any depth, takes one unit of `budget`;
// nothing when no such pairing exists or the budget runs out first.
std::optional<std::vector<ParticipantPair>> find_repeat_free_pairing(
    std::span<const std::uint64_t> ranking, const std::set<ParticipantPair>& played,
    std::uint32_t& budget, const PairingFilter& accept = {});

}  // namespace vantorelle
