#include "scheduler/swiss_round_policy.hpp"

#include <fmt/format.h>

#include <limits>
#include <span>
#include <utility>

namespace vantorelle {
namespace {

// A round the lookahead plans, for the first bye candidate in `byes` it finds one for, each pair
// with the colour the first of `colourings` gives it (an empty one: any colour `before` allows),
// then the next. Where a proof of some earlier round is carried, only a round proved to leave a
// pairing of the later rounds counts.
std::optional<SwissRoundChoice> plan_by_lookahead(
    const SwissField& before, std::span<const std::size_t> byes,
    std::span<const SwissPairColour> colourings, std::uint32_t rounds_left,
    const std::optional<SwissCompletionPlan>& carried) {
  std::vector<std::optional<std::size_t>> sits_out;
  if (before.size() % 2 == 0) sits_out.emplace_back();
  for (const std::size_t bye : byes) sits_out.emplace_back(bye);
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

// The colourings the lookahead tries while the colour limits hold: the system's rules', then any.
std::vector<SwissPairColour> colourings_within(const SwissRoundSystem& system) {
  std::vector<SwissPairColour> colourings;
  if (SwissPairColour rules = system.rule_colours()) colourings.push_back(std::move(rules));
  colourings.emplace_back();
  return colourings;
}

// The colour `a` takes against `b` by the system's rules, else within the limits `field` tracks.
// With `beyond`, else one that only one of the two breaks, else White.
SwissPairColour limited_colours(const SwissPairColour& rules, const SwissField& field,
                                bool beyond) {
  return [&rules, &field, beyond](std::size_t a, std::size_t b) -> std::optional<Color> {
    if (rules) {
      if (auto colour = rules(a, b)) return colour;
    }
    for (const Color colour : {Color::White, Color::Black}) {
      if (field.may_take(a, colour) && field.may_take(b, opposite(colour))) return colour;
    }
    if (!beyond) return std::nullopt;
    for (const Color colour : {Color::White, Color::Black}) {
      if (field.may_take(a, colour) || field.may_take(b, opposite(colour))) return colour;
    }
    return Color::White;
  };
}

// The pairs of `round` that break the limits `field` tracks.
std::size_t colour_breaks(const SwissField& field, const SwissRoundPlan& round) {
  std::size_t breaks = 0;
  for (const SwissPlannedPair& pair : round.pairs) {
    const Color colour = pair.first_colour;
    if (!field.may_take(pair.first, colour) || !field.may_take(pair.second, opposite(colour))) {
      ++breaks;
    }
  }
  return breaks;
}

// Rounds found to follow a field, without colours tracked, may be played in any order: each
// repeats nothing of the others, and sits out someone who may. Of them the round that, in the
// colours `colour_of` gives its pairs, breaks the fewest limits of `tracked` (the first such)
// comes first, the others after it in their order.
SwissRoundChoice fittest_first(const SwissCompletionPlan& carried, const SwissField& tracked,
                               const SwissPairColour& colour_of) {
  SwissCompletionPlan rounds = carried;
  std::size_t best = 0;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    for (SwissPlannedPair& pair : rounds[i].pairs) {
      pair.first_colour = colour_of(pair.first, pair.second).value_or(Color::White);
    }
    const std::size_t breaks = colour_breaks(tracked, rounds[i]);
    if (breaks < fewest) {
      fewest = breaks;
      best = i;
    }
  }
  SwissRoundChoice choice{.round = std::move(rounds[best])};
  rounds.erase(rounds.begin() + static_cast<std::ptrdiff_t>(best));
  choice.later = std::move(rounds);
  return choice;
}

// Where no round keeps the tracked colour limits in this round and the later ones, the later
// rounds are planned without them, this round keeping them: the fittest of the rounds an earlier
// round was found to leave, or else a round the lookahead plans; failing both, the colour limits
// give way in this round too, as little as that fittest round (or the lookahead) lets them.
// Repeats and second byes stay barred.
std::optional<SwissRoundChoice> plan_beyond_colour_limits(
    const SwissRoundSystem& system, const SwissField& tracked, std::uint32_t rounds_left,
    const std::optional<SwissCompletionPlan>& carried_in) {
  const SwissField free = tracked.without_colours();
  const std::optional<SwissCompletionPlan> carried =
      carried_completion(free, carried_in, rounds_left);
  const SwissPairColour rules = system.rule_colours();
  const std::vector<SwissPairColour> colourings = {limited_colours(rules, tracked, false),
                                                   limited_colours(rules, tracked, true)};
  std::optional<SwissRoundChoice> fittest;
  if (carried && !carried->empty()) {
    fittest = fittest_first(*carried, tracked, colourings.back());
    if (colour_breaks(tracked, fittest->round) == 0) return fittest;
  }
  const std::vector<std::size_t> byes = system.bye_order(SwissByeRule::Relaxed);
  const std::span<const SwissPairColour> tried(colourings.data(), fittest ? 1 : 2);
  if (auto planned = plan_by_lookahead(free, byes, tried, rounds_left, carried)) return planned;
  return fittest;
}

// What the round chosen bent: a forfeit winner's bye, colours beyond the tracked limits where the
// system's rules would not give them.
void mark_what_gave_way(const SwissRoundSystem& system, const std::optional<SwissField>& strict,
                        const std::optional<SwissField>& tracked, SwissRoundChoice& choice) {
  const std::optional<std::size_t> bye = choice.round.bye;
  choice.forfeit_winner_bye =
      bye && strict && !strict->may_sit_out(*bye) && tracked && tracked->may_sit_out(*bye);
  if (!tracked || !tracked->tracks_colours()) return;
  const SwissPairColour rules = system.rule_colours();
  for (const SwissPlannedPair& pair : choice.round.pairs) {
    const Color colour = pair.first_colour;
    if (tracked->may_take(pair.first, colour) && tracked->may_take(pair.second, opposite(colour))) {
      continue;
    }
    if (rules && rules(pair.first, pair.second) == colour) continue;
    choice.beyond_colour_limits.push_back(pair);
  }
}

// The rounds found to follow the round before, as they hold from `relaxed`, and whether they hold
// with its colours. Rounds that hold but for colours a forfeit left out still show that the
// tournament can be finished: a round that the lookahead does not prove to keep that so is not
// taken.
std::pair<std::optional<SwissCompletionPlan>, bool> carried_rounds(
    const std::optional<SwissField>& relaxed, const std::optional<SwissCompletionPlan>& carried_in,
    std::uint32_t rounds_left) {
  if (!relaxed) return {std::nullopt, false};
  if (auto carried = carried_completion(*relaxed, carried_in, rounds_left)) return {carried, true};
  if (!relaxed->tracks_colours()) return {std::nullopt, false};
  return {carried_completion(relaxed->without_colours(), carried_in, rounds_left), false};
}

// Once a round was found to leave the later rounds a pairing, a later round needs the same proof
// that it leaves one: failing it, it is the next round of the rounds found before. Where the bounds
// alone show that a forfeit winner must sit out, the strict rule is not searched.
Result<SwissRoundChoice> plan_within_rules(SwissRoundSystem& system, std::uint32_t round,
                                           std::uint32_t rounds,
                                           const std::optional<SwissField>& strict,
                                           const std::optional<SwissField>& relaxed,
                                           const std::optional<SwissCompletionPlan>& carried_in) {
  const std::uint32_t later_rounds = rounds - round;
  const auto found_before = carried_rounds(relaxed, carried_in, later_rounds + 1);
  const std::optional<SwissCompletionPlan>& carried = found_before.first;
  const bool carried_colours_hold = found_before.second;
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
      return SwissRoundChoice{
          .round = std::move(*own), .later = std::move(proof), .own = strict_rule};
    }
    // With its budget spent, the lookahead proves no other round.
    if (own && !(carried && lookahead.spent())) {
      if (auto found = system.own_round_among(rule, leaves_a_completion)) {
        return SwissRoundChoice{.round = std::move(*found), .later = std::move(proof)};
      }
    }
    if (auto planned = plan_by_lookahead(*before, system.bye_order(rule), colourings_within(system),
                                         later_rounds + 1, carried)) {
      return std::move(*planned);
    }
    if (!unproved) unproved = std::move(own);
  }
  if (carried && carried_colours_hold && !carried->empty()) {
    return SwissRoundChoice{.round = carried->front(),
                            .later = SwissCompletionPlan(carried->begin() + 1, carried->end())};
  }
  if (relaxed && relaxed->tracks_colours()) {
    if (auto bent = plan_beyond_colour_limits(system, *relaxed, later_rounds + 1, carried_in)) {
      return std::move(*bent);
    }
  }
  if (unproved) return SwissRoundChoice{.round = std::move(*unproved)};
  if (refusal) return std::unexpected(std::move(*refusal));
  return std::unexpected(
      CoreError::config(fmt::format("Swiss round {} has no legal pairing", round)));
}

}  // namespace

Result<SwissRoundChoice> plan_swiss_round(SwissRoundSystem& system, std::uint32_t round,
                                          std::uint32_t rounds,
                                          const std::optional<SwissCompletionPlan>& carried_in) {
  const std::optional<SwissField> strict = system.field(SwissByeRule::Strict);
  const std::optional<SwissField> relaxed = system.field(SwissByeRule::Relaxed);
  auto choice = plan_within_rules(system, round, rounds, strict, relaxed, carried_in);
  if (choice) mark_what_gave_way(system, strict, relaxed, *choice);
  return choice;
}

}  // namespace vantorelle
