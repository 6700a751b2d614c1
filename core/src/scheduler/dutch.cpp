#include "scheduler/dutch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "scheduler/dutch_rules.hpp"

namespace vantorelle {
namespace {

// Opponents tried, at every depth, before a search settles for what it has found.
constexpr uint32_t kNodeBudget = 50000;

struct DutchPairChoice {
  size_t first = 0;  // the higher ranked, paired first
  size_t opponent = 0;
  Color first_colour = Color::White;
};

struct DutchPairing {
  std::vector<DutchPairChoice> pairs;
  DutchPairingQuality quality;
};

// `list` without the entries `a` and `b`, order kept.
std::vector<size_t> without(std::span<const size_t> list, size_t a, size_t b) {
  std::vector<size_t> rest;
  rest.reserve(list.size());
  for (size_t i : list) {
    if (i != a && i != b) rest.push_back(i);
  }
  return rest;
}

class DutchSearch {
 public:
  explicit DutchSearch(const DutchRoundRules& rules) : rules_(rules) {}

  // Whether some complete pairing of `list` exists: its first player against each other player
  // in list order, spending one unit of `budget` per opponent tried.
  bool can_complete_pairing(std::span<const size_t> list, uint32_t& budget) const {
    if (list.empty()) return true;
    size_t first = list[0];
    for (size_t other : list.subspan(1)) {
      if (budget == 0) return false;
      --budget;
      if (!rules_.dutch_pair_allowed(first, other)) continue;
      if (!rules_.choose_pair_colours(first, other)) continue;
      if (can_complete_pairing(without(list, first, other), budget)) return true;
    }
    return false;
  }

  // Lowest score first, then the player who played most games over the board, then the higher
  // pairing number; the first whose absence leaves a pairable field within its own budget.
  std::optional<size_t> choose_dutch_bye(std::span<const size_t> ranked) const {
    std::vector<size_t> candidates;
    for (size_t i : ranked) {
      if (!rules_.player(i).bye_ineligible) candidates.push_back(i);
    }
    auto order = [&](size_t i) {
      const DutchPlayer& p = rules_.player(i);
      auto unplayed = std::ranges::count_if(p.history, [](const auto& e) { return !e.played; });
      return std::tuple(p.score, unplayed, -static_cast<int64_t>(p.tpn));
    };
    std::ranges::sort(candidates, {}, order);
    for (size_t candidate : candidates) {
      uint32_t budget = kNodeBudget;
      if (can_complete_pairing(without(ranked, candidate, candidate), budget)) return candidate;
    }
    return std::nullopt;
  }

  std::optional<DutchPairing> best_pairing(const std::vector<size_t>& ranked) {
    budget_ = kNodeBudget;
    best_.reset();
    std::vector<DutchPairChoice> chosen;
    search_dutch_pairing(ranked, chosen, DutchPairingQuality{});
    return std::move(best_);
  }

 private:
  void search_dutch_pairing(const std::vector<size_t>& remaining,
                            std::vector<DutchPairChoice>& chosen,
                            const DutchPairingQuality& quality) {
    if (remaining.empty()) {
      offer(chosen, quality);
      return;
    }
    size_t first = remaining[0];
    for (size_t candidate : rules_.candidates_in_order(first, remaining)) {
      // Once spent, every level returns: the best pairing found so far stands.
      if (budget_ == 0) return;
      --budget_;
      if (!rules_.dutch_pair_allowed(first, candidate)) continue;
      auto colours = rules_.choose_pair_colours(first, candidate);
      if (!colours) continue;
      DutchPairingQuality next = quality;
      next += colours->quality;
      S1S2Distance placement = rules_.s1_s2_distance(first, candidate, remaining);
      next.placements.push_back(placement.distance);
      next.placements.push_back(placement.tpn);
      if (cannot_beat_best(next)) continue;
      chosen.push_back({first, candidate, colours->first_colour});
      search_dutch_pairing(without(remaining, first, candidate), chosen, next);
      chosen.pop_back();
    }
  }

  // A complete pairing replaces the best only when strictly better: the earlier one stays on ties.
  void offer(const std::vector<DutchPairChoice>& chosen, DutchPairingQuality quality) {
    sort_quality_lists(quality);
    if (best_ && !(quality < best_->quality)) return;
    best_ = DutchPairing{chosen, std::move(quality)};
  }

  // Adding pairs never shrinks the sorted score differences nor the topscorer colour excess.
  bool cannot_beat_best(const DutchPairingQuality& partial) const {
    if (!best_) return false;
    DutchPairingQuality sorted = partial;
    sort_quality_lists(sorted);
    if (sorted.score_differences != best_->quality.score_differences) {
      return sorted.score_differences > best_->quality.score_differences;
    }
    return sorted.topscorer_colour_excess > best_->quality.topscorer_colour_excess;
  }

  const DutchRoundRules& rules_;
  uint32_t budget_ = 0;
  std::optional<DutchPairing> best_;
};

Result<void> check_input(const DutchRoundInput& input) {
  if (input.round < 1 || input.round > input.total_rounds || input.players.size() < 2) {
    return std::unexpected(CoreError::config("invalid FIDE Dutch round input"));
  }
  std::unordered_set<std::string_view> ids;
  std::unordered_set<uint32_t> tpns;
  for (const DutchPlayer& p : input.players) {
    if (p.id.empty() || !ids.insert(p.id).second || !tpns.insert(p.tpn).second) {
      return std::unexpected(
          CoreError::config("FIDE Dutch input needs unique non-empty ids and TPNs"));
    }
  }
  return {};
}

// Higher top score first, then higher sum, then the lower pairing number.
void order_boards(const DutchRoundRules& rules, std::vector<DutchPairChoice>& pairs) {
  auto key = [&](const DutchPairChoice& c) {
    const DutchPlayer& a = rules.player(c.first);
    const DutchPlayer& b = rules.player(c.opponent);
    return std::tuple(std::max(a.score, b.score),
                      static_cast<int64_t>(a.score) + static_cast<int64_t>(b.score),
                      -static_cast<int64_t>(std::min(a.tpn, b.tpn)));
  };
  std::ranges::sort(pairs, std::greater<>(), key);
}

}  // namespace

Result<DutchRoundOutput> pair_dutch_round(const DutchRoundInput& input) {
  if (auto checked = check_input(input); !checked) return std::unexpected(checked.error());
  DutchRoundRules rules(input);
  std::vector<size_t> ranked;
  for (size_t i = 0; i < input.players.size(); ++i) {
    if (!input.players[i].unavailable) ranked.push_back(i);
  }
  std::ranges::sort(ranked, [&](size_t a, size_t b) { return rules.higher_ranked(a, b); });
  if (ranked.empty()) {
    return std::unexpected(CoreError::config(
        fmt::format("FIDE Dutch round {} has no available players", input.round)));
  }
  DutchSearch search(rules);
  DutchRoundOutput output{.rules = "FIDE Dutch 2026-02"};
  if (ranked.size() % 2 == 1) {
    auto bye = search.choose_dutch_bye(ranked);
    if (!bye) {
      return std::unexpected(CoreError::config(
          fmt::format("FIDE Dutch round {} has no legal pairing-allocated bye", input.round)));
    }
    output.bye = input.players[*bye].id;
    ranked = without(ranked, *bye, *bye);
  }
  auto best = search.best_pairing(ranked);
  if (!best) {
    return std::unexpected(CoreError::config(
        fmt::format("FIDE Dutch round {} has no legal complete pairing; the Chief Arbiter must "
                    "decide how to proceed",
                    input.round)));
  }
  order_boards(rules, best->pairs);
  for (const DutchPairChoice& pair : best->pairs) {
    bool first_white = pair.first_colour == Color::White;
    const DutchPlayer& first = input.players[pair.first];
    const DutchPlayer& opponent = input.players[pair.opponent];
    output.boards.push_back({.white = first_white ? first.id : opponent.id,
                             .black = first_white ? opponent.id : first.id,
                             .board = static_cast<uint32_t>(output.boards.size() + 1)});
  }
  return output;
}

}  // namespace vantorelle
