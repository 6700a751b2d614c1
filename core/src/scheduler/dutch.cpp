#include "scheduler/dutch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scheduler/dutch_rules.hpp"
#include "scheduler/swiss_round_policy.hpp"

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

using DutchPairingFilter = std::function<bool(std::span<const DutchPairChoice>)>;

bool had_pairing_bye(const DutchPlayer& player) {
  return std::ranges::any_of(player.history, [](const DutchHistoryEntry& e) {
    return e.kind == DutchEntryKind::PairingAllocatedBye;
  });
}

bool may_have_bye(const DutchPlayer& player, SwissByeRule rule) {
  return rule == SwissByeRule::Strict ? !player.bye_ineligible : !had_pairing_bye(player);
}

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
  std::optional<size_t> choose_dutch_bye(std::span<const size_t> ranked, SwissByeRule rule) const {
    for (size_t candidate : bye_candidates(ranked, rule)) {
      uint32_t budget = kNodeBudget;
      if (can_complete_pairing(without(ranked, candidate, candidate), budget)) return candidate;
    }
    return std::nullopt;
  }

  // The players who may have the bye, in the order they are offered it.
  std::vector<size_t> bye_candidates(std::span<const size_t> ranked, SwissByeRule rule) const {
    std::vector<size_t> candidates;
    for (size_t i : ranked) {
      if (may_have_bye(rules_.player(i), rule)) candidates.push_back(i);
    }
    auto order = [&](size_t i) {
      const DutchPlayer& p = rules_.player(i);
      auto unplayed = std::ranges::count_if(p.history, [](const auto& e) { return !e.played; });
      return std::tuple(p.bye_ineligible, p.score, unplayed, -static_cast<int64_t>(p.tpn));
    };
    std::ranges::sort(candidates, {}, order);
    return candidates;
  }

  // The pairing of least cost among those `accept` allows (all, without it).
  std::optional<DutchPairing> best_pairing(const std::vector<size_t>& ranked,
                                           DutchPairingFilter accept = {}) {
    budget_ = kNodeBudget;
    best_.reset();
    accept_ = std::move(accept);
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
    if (accept_ && !accept_(chosen)) return;
    best_ = DutchPairing{chosen, std::move(quality)};
  }

  // Adding pairs never shrinks the sorted score differences nor the topscorer colour excess.
  // Only the two leading fields are compared, so only the score differences are sorted, in a
  // buffer kept across the search's nodes.
  bool cannot_beat_best(const DutchPairingQuality& partial) {
    if (!best_) return false;
    sorted_differences_.assign(partial.score_differences.begin(), partial.score_differences.end());
    std::ranges::sort(sorted_differences_, std::greater<>());
    if (sorted_differences_ != best_->quality.score_differences) {
      return sorted_differences_ > best_->quality.score_differences;
    }
    return partial.topscorer_colour_excess > best_->quality.topscorer_colour_excess;
  }

  const DutchRoundRules& rules_;
  uint32_t budget_ = 0;
  DutchPairingFilter accept_;
  std::optional<DutchPairing> best_;
  std::vector<uint32_t> sorted_differences_;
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

// The field the records leave: the games played over the board, everyone's colours, and who may
// still have the bye under `rule`; nothing when a player sits the round out, as then the later
// fields are not known.
std::optional<SwissField> dutch_field(const DutchRoundInput& input, SwissByeRule rule) {
  std::unordered_map<std::string_view, size_t> index_of;
  SwissField field(input.players.size());
  std::vector<ColourRun> runs;
  for (size_t i = 0; i < input.players.size(); ++i) {
    const DutchPlayer& p = input.players[i];
    if (p.unavailable) return std::nullopt;
    if (!may_have_bye(p, rule)) field.sit_out(i);
    index_of.try_emplace(p.id, i);
    const std::vector<Color> played = played_colours(p.history);
    ColourRun& run = runs.emplace_back();
    for (Color c : played) run.difference += c == Color::White ? 1 : -1;
    if (!played.empty()) run.last = played[0];
    if (played.size() >= 2) run.before_last = played[1];
  }
  field.track_colours(std::move(runs));
  for (size_t i = 0; i < input.players.size(); ++i) {
    for (const DutchHistoryEntry& e : input.players[i].history) {
      if (!e.played || !e.opponent) continue;
      if (auto it = index_of.find(*e.opponent); it != index_of.end()) field.meet(i, it->second);
    }
  }
  return field;
}

SwissRoundPlan swiss_round_of(std::optional<size_t> bye, std::span<const DutchPairChoice> pairs) {
  SwissRoundPlan round{.bye = bye};
  for (const DutchPairChoice& pair : pairs) {
    round.pairs.push_back(
        {.first = pair.first, .second = pair.opponent, .first_colour = pair.first_colour});
  }
  return round;
}

// The built-in pairer as the round-planning policy asks it: the bye as choose_dutch_bye finds it
// and the pairing of least cost.
class DutchRoundSystem final : public SwissRoundSystem {
 public:
  // With `proposed`, that round is the one the strict rule chooses.
  DutchRoundSystem(const DutchRoundInput& input, const DutchRoundRules& rules, DutchSearch& search,
                   const std::vector<size_t>& ranked, const SwissRoundPlan* proposed)
      : input_(input), rules_(rules), search_(search), ranked_(ranked), proposed_(proposed) {}

  std::optional<SwissField> field(SwissByeRule rule) const override {
    return dutch_field(input_, rule);
  }

  Result<SwissRoundPlan> own_round(SwissByeRule rule) override {
    if (proposed_ && rule == SwissByeRule::Strict) return *proposed_;
    std::vector<size_t> paired = ranked_;
    std::optional<size_t> bye;
    if (ranked_.size() % 2 == 1) {
      bye = search_.choose_dutch_bye(ranked_, rule);
      if (!bye) {
        return std::unexpected(CoreError::config(
            fmt::format("FIDE Dutch round {} has no legal pairing-allocated bye", input_.round)));
      }
      paired = without(ranked_, *bye, *bye);
    }
    auto best = search_.best_pairing(paired);
    if (!best) {
      return std::unexpected(CoreError::config(
          fmt::format("FIDE Dutch round {} has no legal complete pairing; the Chief Arbiter must "
                      "decide how to proceed",
                      input_.round)));
    }
    return swiss_round_of(bye, best->pairs);
  }

  std::optional<SwissRoundPlan> own_round_among(SwissByeRule rule,
                                                const SwissRoundFilter& accept) override {
    auto filter = [&](std::optional<size_t> bye) -> DutchPairingFilter {
      return [&, bye](std::span<const DutchPairChoice> pairs) {
        return accept(swiss_round_of(bye, pairs));
      };
    };
    if (ranked_.size() % 2 == 0) {
      auto best = search_.best_pairing(ranked_, filter(std::nullopt));
      if (best) return swiss_round_of(std::nullopt, best->pairs);
      return std::nullopt;
    }
    for (size_t candidate : search_.bye_candidates(ranked_, rule)) {
      if (auto best =
              search_.best_pairing(without(ranked_, candidate, candidate), filter(candidate))) {
        return swiss_round_of(candidate, best->pairs);
      }
    }
    return std::nullopt;
  }

  std::vector<size_t> bye_order(SwissByeRule rule) const override {
    if (ranked_.size() % 2 == 0) return {};
    return search_.bye_candidates(ranked_, rule);
  }

  SwissPairColour rule_colours() const override {
    return [this](size_t a, size_t b) -> std::optional<Color> {
      if (!rules_.dutch_pair_allowed(a, b)) return std::nullopt;
      auto colours = rules_.choose_pair_colours(a, b);
      if (!colours) return std::nullopt;
      return colours->first_colour;
    };
  }

 private:
  const DutchRoundInput& input_;
  const DutchRoundRules& rules_;
  DutchSearch& search_;
  const std::vector<size_t>& ranked_;
  const SwissRoundPlan* proposed_;
};

// A planned round's pairs, each led by its higher-ranked player.
std::vector<DutchPairChoice> ranked_choices(const DutchRoundRules& rules,
                                            const SwissRoundPlan& planned) {
  std::vector<DutchPairChoice> pairs;
  for (const SwissPlannedPair& pair : planned.pairs) {
    const bool first_higher = rules.higher_ranked(pair.first, pair.second);
    pairs.push_back(
        {.first = first_higher ? pair.first : pair.second,
         .opponent = first_higher ? pair.second : pair.first,
         .first_colour = first_higher ? pair.first_colour : opposite(pair.first_colour)});
  }
  return pairs;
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

namespace {

// A proposed round as indexes into the input's players, every available player seated once.
Result<SwissRoundPlan> proposed_round(const DutchRoundInput& input,
                                      const DutchRoundOutput& proposed) {
  auto round = seat_dutch_output(input.players, proposed);
  if (!round) return round;
  std::vector<bool> seated(input.players.size(), false);
  if (round->bye) seated[*round->bye] = true;
  for (const SwissPlannedPair& pair : round->pairs) seated[pair.first] = seated[pair.second] = true;
  for (size_t i = 0; i < input.players.size(); ++i) {
    if (!seated[i] && !input.players[i].unavailable) {
      return std::unexpected(
          CoreError::config(fmt::format("FIDE Dutch pairing left participant '{}' out of round {}",
                                        input.players[i].id, input.round)));
    }
  }
  return round;
}

// The round planned, as the built-in pairer hands it out: boards in its order, and the rules it
// bends said.
DutchRoundOutput built_in_output(const DutchRoundInput& input, const DutchRoundRules& rules,
                                 SwissRoundChoice& planned) {
  DutchRoundOutput output{.rules = "FIDE Dutch 2026-02"};
  if (planned.round.bye) output.bye = input.players[*planned.round.bye].id;
  output.later_rounds = std::move(planned.later);
  std::vector<DutchPairChoice> pairs = ranked_choices(rules, planned.round);
  order_boards(rules, pairs);
  for (const DutchPairChoice& pair : pairs) {
    bool first_white = pair.first_colour == Color::White;
    const DutchPlayer& first = input.players[pair.first];
    const DutchPlayer& opponent = input.players[pair.opponent];
    output.boards.push_back({.white = first_white ? first.id : opponent.id,
                             .black = first_white ? opponent.id : first.id,
                             .board = static_cast<uint32_t>(output.boards.size() + 1)});
    const bool beyond =
        std::ranges::any_of(planned.beyond_colour_limits, [&](const SwissPlannedPair& broken) {
          return std::minmax(broken.first, broken.second) == std::minmax(pair.first, pair.opponent);
        });
    if (beyond) output.beyond_colour_limits.push_back(output.boards.back());
  }
  if (planned.forfeit_winner_bye) {
    const DutchPlayer& bye = input.players[*planned.round.bye];
    output.warnings.push_back(fmt::format(
        "FIDE Dutch round {} gives the pairing-allocated bye to {}, who won a game by forfeit: "
        "nobody else can take it and let the tournament finish",
        input.round, bye.name.empty() ? bye.id : bye.name));
  }
  return output;
}

// The same bye, and the same pairs with the same colours, in whatever order.
bool same_seating(const SwissRoundPlan& a, const SwissRoundPlan& b) {
  auto seating = [](const SwissRoundPlan& round) {
    std::vector<std::pair<size_t, size_t>> white_black;
    for (const SwissPlannedPair& pair : round.pairs) {
      const bool first_white = pair.first_colour == Color::White;
      white_black.emplace_back(first_white ? pair.first : pair.second,
                               first_white ? pair.second : pair.first);
    }
    std::ranges::sort(white_black);
    return white_black;
  };
  return a.bye == b.bye && seating(a) == seating(b);
}

Result<DutchRoundOutput> pair_checked_round(const DutchRoundInput& input,
                                            const DutchProposal* proposal) {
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
  std::optional<SwissRoundPlan> proposed;
  if (proposal && proposal->round) {
    auto round = proposed_round(input, *proposal->round);
    if (!round) return std::unexpected(std::move(round).error());
    proposed = std::move(*round);
  }
  DutchSearch search(rules);
  DutchRoundSystem system(input, rules, search, ranked, proposed ? &*proposed : nullptr);
  auto planned = plan_swiss_round(system, input.round, input.total_rounds, input.later_rounds);
  if (!planned) return std::unexpected(std::move(planned).error());
  // The backend's round is played as it answered it also where the look ahead, unable to prove
  // it, came back to the very same round.
  if (proposed && (planned->own || same_seating(*proposed, planned->round))) {
    DutchRoundOutput output = *proposal->round;
    output.later_rounds = std::move(planned->later);
    return output;
  }
  DutchRoundOutput output = built_in_output(input, rules, *planned);
  if (proposed) {
    output.set_aside_by_lookahead = proposal->backend;
  } else if (proposal) {
    output.warnings.insert(output.warnings.begin(),
                           fmt::format("{}; the built-in FIDE Dutch pairer pairs round {} instead",
                                       proposal->refusal, input.round));
  }
  return output;
}

}  // namespace

Result<DutchRoundOutput> pair_dutch_round(const DutchRoundInput& input) {
  return pair_checked_round(input, nullptr);
}

Result<DutchRoundOutput> pair_dutch_round(const DutchRoundInput& input,
                                          const DutchProposal& proposal) {
  return pair_checked_round(input, &proposal);
}

}  // namespace vantorelle
