#include "scheduler/swiss_round_policy.hpp"

#include <fmt/format.h>

#include <utility>

namespace vantorelle {
namespace {

// A round the lookahead plans, for the first bye candidate in `byes` it finds one for: each pair
// with the colours the system's rules give it, else (or without such rules) any colours `before`
// allows. Where a proof of some earlier round is carried, only a round proved to leave a pairing
// of the later rounds counts.
std::optional<SwissRoundChoice> plan_by_lookahead(
    const SwissField& before, std::span<const std::size_t> byes, const SwissPairColour& colours,
    std::uint32_t rounds_left, const std::optional<SwissCompletionPlan>& carried) {
  std::vector<std::optional<std::size_t>> sits_out;
  if (before.size() % 2 == 0) sits_out.emplace_back();
  for (const std::size_t bye : byes) sits_out.emplace_back(bye);
  std::vector<SwissPairColour> colourings;
  if (colours) colourings.push_back(colours);
  colourings.emplace_back();
  SwissLookahead lookahead(carried ? kSwissFallbackBudget : kSwissLookaheadBudget);
  if (carried) lookahead.prefer(*carried);
  for (const SwissPairColour& colour_of : colourings) {
    for (const std::optional<std::size_t>& bye : sits_out) {
      auto planned = lookahead.plan_round(before, rounds_left, bye, colour_of);
      if (!planned || (carried && !lookahead.proof())) continue;
      return SwissRoundChoice{.round = std::move(*planned), .later = lookahead.proof()};
    }
  }
  return std::nullopt;
}

}  // namespace

// Once a round was found to leave the later rounds a pairing, a later round needs the same proof
// that it leaves one: failing it, it is the next round of the rounds found before. Where the bounds
// alone show that a forfeit winner must sit out, the strict rule is not searched.
Result<SwissRoundChoice> plan_swiss_round(SwissRoundSystem& system, std::uint32_t round,
                                          std::uint32_t rounds,
                                          const std::optional<SwissCompletionPlan>& carried_in) {
  const std::uint32_t later_rounds = rounds - round;
  const std::optional<SwissField> strict = system.field(SwissByeRule::Strict);
  const std::optional<SwissField> relaxed = system.field(SwissByeRule::Relaxed);
  std::optional<SwissCompletionPlan> carried;
  if (relaxed) carried = carried_completion(*relaxed, carried_in, later_rounds + 1);
  const bool forfeit_winners = system.bye_order(SwissByeRule::Strict).size() !=
                               system.bye_order(SwissByeRule::Relaxed).size();
  std::optional<SwissRoundPlan> unproved;
  std::optional<CoreError> refusal;
  for (const SwissByeRule rule : {SwissByeRule::Strict, SwissByeRule::Relaxed}) {
    if (rule == SwissByeRule::Relaxed && !forfeit_winners) break;
    const bool strict_rule = rule == SwissByeRule::Strict;
    std::optional<SwissRoundPlan> own;
    if (auto answer = system.own_round(rule)) {
      own = std::move(*answer);
    } else if (!refusal) {
      refusal = std::move(answer).error();
    }
    const std::optional<SwissField>& before = strict_rule ? strict : relaxed;
    if (!before) {
      if (own) return SwissRoundChoice{.round = std::move(*own), .own = strict_rule};
      continue;
    }
    if (strict_rule && forfeit_winners &&
        SwissLookahead(0).completion(*before, later_rounds + 1) == Completion::Impossible) {
      continue;
    }
    SwissLookahead lookahead(carried ? kSwissFallbackBudget : kSwissLookaheadBudget);
    if (carried && !carried->empty()) lookahead.prefer({carried->begin() + 1, carried->end()});
    std::optional<SwissCompletionPlan> proof;
    const SwissRoundFilter leaves_a_completion = [&](const SwissRoundPlan& played) {
      SwissField after = *before;
      if (played.bye) after.sit_out(*played.bye);
      for (const SwissPlannedPair& pair : played.pairs) {
        after.play(pair.first, pair.second, pair.first_colour);
      }
      SwissRoundCheck check = check_swiss_round(lookahead, std::move(after), played, later_rounds,
                                                round == 1, carried.has_value());
      if (check.taken) proof = std::move(check.proof);
      return check.taken;
    };
    if (own && leaves_a_completion(*own)) {
      return SwissRoundChoice{.round = std::move(*own), .later = std::move(proof), .own = strict_rule};
    }
    // With its budget spent, the lookahead proves no other round.
    if (own && !(carried && lookahead.spent())) {
      if (auto found = system.own_round_among(rule, leaves_a_completion)) {
        return SwissRoundChoice{.round = std::move(*found), .later = std::move(proof)};
      }
    }
    if (auto planned = plan_by_lookahead(*before, system.bye_order(rule), system.rule_colours(),
                                         later_rounds + 1, carried)) {
      return std::move(*planned);
    }
    if (!unproved) unproved = std::move(own);
  }
  if (carried && !carried->empty()) {
    return SwissRoundChoice{.round = carried->front(),
                            .later = SwissCompletionPlan(carried->begin() + 1, carried->end())};
  }
  if (unproved) return SwissRoundChoice{.round = std::move(*unproved)};
  if (refusal) return std::unexpected(std::move(*refusal));
  return std::unexpected(
      CoreError::config(fmt::format("Swiss round {} has no legal pairing", round)));
}

}  // namespace vantorelle
