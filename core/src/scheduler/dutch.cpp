#include "scheduler/dutch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scheduler/dutch_rules.hpp"
#include "scheduler/swiss_lookahead.hpp"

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

// Who may have the pairing-allocated bye. Nobody has it twice; nobody marked ineligible (a
// forfeit win) has it either, as long as the tournament can still be finished that way (strict).
// When it cannot, a player marked ineligible without a bye may have it, after everyone else
// (relaxed).
enum class DutchByeRule { Strict, Relaxed };

bool had_pairing_bye(const DutchPlayer& player) {
  return std::ranges::any_of(player.history, [](const DutchHistoryEntry& e) {
    return e.kind == DutchEntryKind::PairingAllocatedBye;
  });
}

bool may_have_bye(const DutchPlayer& player, DutchByeRule rule) {
  return rule == DutchByeRule::Strict ? !player.bye_ineligible : !had_pairing_bye(player);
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
  std::optional<size_t> choose_dutch_bye(std::span<const size_t> ranked, DutchByeRule rule) const {
    for (size_t candidate : bye_candidates(ranked, rule)) {
      uint32_t budget = kNodeBudget;
      if (can_complete_pairing(without(ranked, candidate, candidate), budget)) return candidate;
    }
    return std::nullopt;
  }

  // The players who may have the bye, in the order they are offered it.
  std::vector<size_t> bye_candidates(std::span<const size_t> ranked, DutchByeRule rule) const {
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
  DutchPairingFilter accept_;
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

// A round as planned: the bye, if any, the pairing of the others and, when found, the rounds
// after it that finish the tournament.
struct DutchRoundPlan {
  std::optional<size_t> bye;
  DutchPairing pairing;
  std::optional<SwissCompletionPlan> later{};
};

// The field the records leave: the games played over the board, everyone's colours, and who may
// still have the bye under `rule`; nothing when a player sits the round out, as then the later
// fields are not known.
std::optional<SwissField> dutch_field(const DutchRoundInput& input, DutchByeRule rule) {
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

// A round planned ahead as the rules see it: each pair led by its higher-ranked player.
DutchRoundPlan ranked_dutch_round(const DutchRoundRules& rules, const SwissRoundPlan& planned,
                                  std::optional<SwissCompletionPlan> later) {
  DutchRoundPlan plan{.bye = planned.bye, .pairing = {}, .later = std::move(later)};
  for (const SwissPlannedPair& pair : planned.pairs) {
    const bool first_higher = rules.higher_ranked(pair.first, pair.second);
    const DutchPairChoice choice{
        .first = first_higher ? pair.first : pair.second,
        .opponent = first_higher ? pair.second : pair.first,
        .first_colour = first_higher ? pair.first_colour : opposite(pair.first_colour)};
    auto quality = rules.evaluate_pair_colours(choice.first, choice.opponent, choice.first_colour);
    if (quality) plan.pairing.quality += *quality;
    plan.pairing.pairs.push_back(choice);
  }
  return plan;
}

// A round that leaves the later rounds a pairing, found by the lookahead rather than the search
// of least cost (which runs out of budget first in a large field late in the tournament): the
// first bye candidate, in the usual order, with such a round. Each pair takes the colours the
// rules choose for it; when that leaves no such round, the colours the limits allow. Where a
// proof of some earlier round is carried, only a round proved to leave a pairing counts.
std::optional<DutchRoundPlan> plan_dutch_by_lookahead(
    const DutchRoundInput& input, const DutchRoundRules& rules, const DutchSearch& search,
    const std::vector<size_t>& ranked, const SwissField& before, DutchByeRule rule,
    const std::optional<SwissCompletionPlan>& carried) {
  std::vector<std::optional<size_t>> byes;
  if (ranked.size() % 2 == 0) byes.emplace_back();
  if (ranked.size() % 2 == 1) {
    std::ranges::copy(search.bye_candidates(ranked, rule), std::back_inserter(byes));
  }
  const SwissPairColour chosen_colour = [&](size_t a, size_t b) -> std::optional<Color> {
    if (!rules.dutch_pair_allowed(a, b)) return std::nullopt;
    auto colours = rules.choose_pair_colours(a, b);
    if (!colours) return std::nullopt;
    return colours->first_colour;
  };
  SwissLookahead lookahead(carried ? kSwissFallbackBudget : kSwissLookaheadBudget);
  if (carried) lookahead.prefer(*carried);
  for (const SwissPairColour& colour_of : {chosen_colour, SwissPairColour{}}) {
    for (const std::optional<size_t>& bye : byes) {
      auto planned =
          lookahead.plan_round(before, input.total_rounds - input.round + 1, bye, colour_of);
      if (!planned || (carried && !lookahead.proof())) continue;
      return ranked_dutch_round(rules, *planned, lookahead.proof());
    }
  }
  return std::nullopt;
}

// The bye and the pairing of least cost, unless they leave the later rounds no pairing while
// another bye or pairing leaves them one: then the first bye candidate, in the usual order, with
// such a pairing, and its pairing of least cost among them; failing that, or when the search
// finds no pairing at all, a round the lookahead plans. Players marked ineligible have no bye
// while that leaves a pairing of the later rounds. Once a round was found to leave one, a later
// round needs the same proof that it leaves one: failing it, it is the next round of the rounds
// found before. The rounds of a round robin prove the first round.
Result<DutchRoundPlan> plan_dutch_round(const DutchRoundInput& input, const DutchRoundRules& rules,
                                        DutchSearch& search, const std::vector<size_t>& ranked) {
  const bool odd = ranked.size() % 2 == 1;
  const uint32_t later_rounds = input.total_rounds - input.round;
  const std::optional<SwissField> relaxed = dutch_field(input, DutchByeRule::Relaxed);
  std::optional<SwissCompletionPlan> carried;
  if (relaxed) carried = carried_completion(*relaxed, input.later_rounds, later_rounds + 1);
  const bool ineligible_without_bye = std::ranges::any_of(ranked, [&](size_t i) {
    return may_have_bye(input.players[i], DutchByeRule::Relaxed) &&
           !may_have_bye(input.players[i], DutchByeRule::Strict);
  });
  std::optional<DutchRoundPlan> unproved;
  std::optional<CoreError> refusal;
  for (const DutchByeRule rule : {DutchByeRule::Strict, DutchByeRule::Relaxed}) {
    if (rule == DutchByeRule::Relaxed && !ineligible_without_bye) break;
    std::optional<DutchRoundPlan> greedy;
    std::vector<size_t> paired = ranked;
    std::optional<size_t> bye;
    std::optional<CoreError> failed;
    if (odd) {
      bye = search.choose_dutch_bye(ranked, rule);
      if (!bye) {
        failed = CoreError::config(
            fmt::format("FIDE Dutch round {} has no legal pairing-allocated bye", input.round));
      } else {
        paired = without(ranked, *bye, *bye);
      }
    }
    if (!failed) {
      if (auto best = search.best_pairing(paired)) {
        greedy = DutchRoundPlan{.bye = bye, .pairing = std::move(*best)};
      } else {
        failed = CoreError::config(
            fmt::format("FIDE Dutch round {} has no legal complete pairing; the Chief Arbiter "
                        "must decide how to proceed",
                        input.round));
      }
    }
    if (!refusal) refusal = failed;
    const std::optional<SwissField> before =
        rule == DutchByeRule::Relaxed ? relaxed : dutch_field(input, rule);
    if (!before) {
      if (greedy) return std::move(*greedy);
      continue;
    }
    // Where the bounds alone show that a player marked ineligible must have the bye, no search is
    // needed to say so.
    if (rule == DutchByeRule::Strict && ineligible_without_bye &&
        SwissLookahead(0).completion(*before, later_rounds + 1) == Completion::Impossible) {
      if (!unproved) unproved = std::move(greedy);
      continue;
    }
    SwissLookahead lookahead(carried ? kSwissFallbackBudget : kSwissLookaheadBudget);
    if (carried && !carried->empty()) lookahead.prefer({carried->begin() + 1, carried->end()});
    std::optional<SwissCompletionPlan> proof;
    auto leaves_a_completion = [&](std::optional<size_t> sits_out,
                                   std::span<const DutchPairChoice> pairs) {
      SwissField after = *before;
      SwissRoundPlan played{.bye = sits_out};
      if (sits_out) after.sit_out(*sits_out);
      for (const DutchPairChoice& pair : pairs) {
        after.play(pair.first, pair.opponent, pair.first_colour);
        played.pairs.push_back(
            {.first = pair.first, .second = pair.opponent, .first_colour = pair.first_colour});
      }
      SwissRoundCheck check = check_swiss_round(lookahead, std::move(after), played, later_rounds,
                                                input.round == 1, carried.has_value());
      if (check.taken) proof = std::move(check.proof);
      return check.taken;
    };
    if (greedy && leaves_a_completion(greedy->bye, greedy->pairing.pairs)) {
      greedy->later = std::move(proof);
      return std::move(*greedy);
    }
    auto filter = [&](std::optional<size_t> sits_out) -> DutchPairingFilter {
      return [&, sits_out](std::span<const DutchPairChoice> pairs) {
        return leaves_a_completion(sits_out, pairs);
      };
    };
    // With its budget spent, the lookahead proves no other round.
    const bool searching = greedy && !(carried && lookahead.spent());
    if (searching && !odd) {
      if (auto completable = search.best_pairing(ranked, filter(std::nullopt))) {
        return DutchRoundPlan{
            .bye = std::nullopt, .pairing = std::move(*completable), .later = std::move(proof)};
      }
    }
    if (searching && odd) {
      for (size_t candidate : search.bye_candidates(ranked, rule)) {
        if (auto completable =
                search.best_pairing(without(ranked, candidate, candidate), filter(candidate))) {
          return DutchRoundPlan{
              .bye = candidate, .pairing = std::move(*completable), .later = std::move(proof)};
        }
      }
    }
    if (auto planned =
            plan_dutch_by_lookahead(input, rules, search, ranked, *before, rule, carried)) {
      return std::move(*planned);
    }
    if (!unproved) unproved = std::move(greedy);
  }
  if (carried && !carried->empty()) {
    return ranked_dutch_round(rules, carried->front(),
                              SwissCompletionPlan(carried->begin() + 1, carried->end()));
  }
  if (unproved) return std::move(*unproved);
  return std::unexpected(std::move(*refusal));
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
  auto planned = plan_dutch_round(input, rules, search, ranked);
  if (!planned) return std::unexpected(std::move(planned).error());
  DutchRoundOutput output{.rules = "FIDE Dutch 2026-02"};
  if (planned->bye) output.bye = input.players[*planned->bye].id;
  output.later_rounds = std::move(planned->later);
  std::vector<DutchPairChoice>& pairs = planned->pairing.pairs;
  order_boards(rules, pairs);
  for (const DutchPairChoice& pair : pairs) {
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
