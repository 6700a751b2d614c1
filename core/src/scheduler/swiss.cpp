// Swiss rounds, and the legacy pairing system: by score, without repeats. FIDE Dutch rounds are
// paired by a backend (scheduler/dutch_swiss.cpp).
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>

#include "scheduler/repeat_free_pairing.hpp"
#include "scheduler/swiss_lookahead.hpp"
#include "scheduler/swiss_rounds.hpp"

namespace vantorelle {

Result<std::optional<StageStart>> SwissRounds::begin_stage(const Tally& tally) {
  if (round_ >= shape_.rounds) return std::nullopt;
  const std::uint32_t round = ++round_;
  auto bye = pair_round(round, tally);
  if (!bye) return std::unexpected(std::move(bye).error());
  return StageStart{.bye = *bye, .round = round};
}

namespace {

// One round of the legacy system: who sits out, if anyone, the pairs in the order found, and the
// rounds found to follow it to the end, when the lookahead found them.
struct LegacyRound {
  std::optional<std::uint64_t> bye{};
  std::vector<ParticipantPair> pairs{};
  std::optional<SwissCompletionPlan> later{};
};

// Whether the search may settle on a round: its bye, if any, and its pairs.
using LegacyRoundFilter =
    std::function<bool(std::optional<std::uint64_t>, std::span<const ParticipantPair>)>;

// Who may have the bye. Nobody has it twice; nobody who won a game by forfeit has it either, as
// long as the tournament can still be finished that way (strict). When it cannot, a forfeit
// winner may have it, after everyone else (relaxed).
enum class LegacyByeRule { Strict, Relaxed };

class LegacySwissSchedule final : public SwissRounds {
 public:
  explicit LegacySwissSchedule(const ScheduleShape& shape)
      : SwissRounds(shape), had_bye_(shape.participants, false) {}

 private:
  Result<std::optional<std::uint64_t>> pair_round(std::uint32_t round, const Tally& tally) override;
  std::vector<std::uint64_t> bye_order(std::span<const std::uint64_t> ranking, const Tally& tally,
                                       LegacyByeRule rule) const;
  SwissField field_before(const Tally& tally, LegacyByeRule rule) const;
  std::optional<LegacyRound> seat_legacy_round(std::span<const std::uint64_t> ranking,
                                               std::span<const std::uint64_t> byes,
                                               const LegacyRoundFilter& accept) const;
  Result<LegacyRound> plan_legacy_round(std::span<const std::uint64_t> ranking, std::uint32_t round,
                                        const Tally& tally) const;
  std::optional<LegacyRound> plan_by_lookahead(
      std::span<const std::uint64_t> ranking, std::span<const std::uint64_t> byes,
      const SwissField& before, std::uint32_t round,
      const std::optional<SwissCompletionPlan>& carried) const;

  std::set<ParticipantPair> played_pairs_{};
  std::vector<bool> had_bye_{};
  // The rounds the last round was found to leave to the end, from the next one on.
  std::optional<SwissCompletionPlan> later_{};
};

// A round planned ahead, its pairs ordered by their higher-ranked participant.
LegacyRound ranked_round(std::span<const std::uint64_t> ranking, const SwissRoundPlan& planned,
                         std::optional<SwissCompletionPlan> later) {
  std::vector<std::size_t> rank_of(ranking.size());
  for (std::size_t pos = 0; pos < ranking.size(); ++pos) rank_of[ranking[pos]] = pos;
  LegacyRound seated{.bye = planned.bye, .later = std::move(later)};
  for (const SwissPlannedPair& pair : planned.pairs) {
    const bool first_higher = rank_of[pair.first] < rank_of[pair.second];
    seated.pairs.emplace_back(first_higher ? pair.first : pair.second,
                              first_higher ? pair.second : pair.first);
  }
  std::ranges::sort(seated.pairs, {},
                    [&](const ParticipantPair& pair) { return rank_of[pair.first]; });
  return seated;
}

// The bye candidates in the order they are offered the bye: lowest-ranked first, under `rule`.
// Empty with an even count.
std::vector<std::uint64_t> LegacySwissSchedule::bye_order(std::span<const std::uint64_t> ranking,
                                                          const Tally& tally,
                                                          LegacyByeRule rule) const {
  std::vector<std::uint64_t> byes;
  if (ranking.size() % 2 == 0) return byes;
  for (bool forfeit_winners : {false, true}) {
    if (forfeit_winners && rule == LegacyByeRule::Strict) break;
    for (std::size_t pos = ranking.size(); pos-- > 0;) {
      const std::uint64_t candidate = ranking[pos];
      const bool forfeit_winner = tally.had_bye_or_forfeit_win[candidate] && !had_bye_[candidate];
      if (!had_bye_[candidate] && forfeit_winner == forfeit_winners) byes.push_back(candidate);
    }
  }
  return byes;
}

// Who met whom, and who may still sit out under `rule`.
SwissField LegacySwissSchedule::field_before(const Tally& tally, LegacyByeRule rule) const {
  SwissField field(shape_.participants);
  for (const auto& [a, b] : played_pairs_) field.meet(a, b);
  for (std::size_t p = 0; p < shape_.participants; ++p) {
    const bool strict = rule == LegacyByeRule::Strict;
    if (had_bye_[p] || (strict && tally.had_bye_or_forfeit_win[p])) field.sit_out(p);
  }
  return field;
}

// The bye goes to the first of `byes` without whom the rest can still be paired without a
// repeat, as `accept` allows; it leaves the ranking. With an even count there is no bye.
std::optional<LegacyRound> LegacySwissSchedule::seat_legacy_round(
    std::span<const std::uint64_t> ranking, std::span<const std::uint64_t> byes,
    const LegacyRoundFilter& accept) const {
  auto pair_without = [&](std::optional<std::uint64_t> bye,
                          std::span<const std::uint64_t> rest) -> std::optional<LegacyRound> {
    PairingFilter accept_pairs;
    if (accept)
      accept_pairs = [&](std::span<const ParticipantPair> pairs) { return accept(bye, pairs); };
    std::uint32_t budget = kRepeatFreeSearchBudget;
    auto pairs = find_repeat_free_pairing(rest, played_pairs_, budget, accept_pairs);
    if (!pairs) return std::nullopt;
    return LegacyRound{.bye = bye, .pairs = std::move(*pairs)};
  };
  if (ranking.size() % 2 == 0) return pair_without(std::nullopt, ranking);
  for (const std::uint64_t candidate : byes) {
    std::vector<std::uint64_t> rest(ranking.begin(), ranking.end());
    std::erase(rest, candidate);
    if (auto seated = pair_without(candidate, rest)) return seated;
  }
  return std::nullopt;
}

// The first round in search order, unless it leaves the later rounds no pairing while another
// round leaves them one: then the first such round in the same order. When the search runs out of
// budget first (a large field late in the tournament), the first bye candidate in the same order
// with a round that leaves a pairing of the later rounds sits out, and the pairs of that round
// are ordered by their higher-ranked participant. Forfeit winners have no bye while that leaves
// a pairing of the later rounds. Once a round was found to leave one, a later round needs the
// same proof that it leaves one: failing it, it is the next round of the rounds found before.
// The rounds of a round robin prove the first round.
Result<LegacyRound> LegacySwissSchedule::plan_legacy_round(std::span<const std::uint64_t> ranking,
                                                           std::uint32_t round,
                                                           const Tally& tally) const {
  const std::uint32_t later_rounds = shape_.rounds - round;
  const SwissField relaxed = field_before(tally, LegacyByeRule::Relaxed);
  const std::optional<SwissCompletionPlan> carried =
      carried_completion(relaxed, later_, later_rounds + 1);
  bool forfeit_winners = false;
  for (std::size_t p = 0; p < shape_.participants; ++p) {
    forfeit_winners |= tally.had_bye_or_forfeit_win[p] && !had_bye_[p];
  }
  std::optional<LegacyRound> unproved;
  for (const LegacyByeRule rule : {LegacyByeRule::Strict, LegacyByeRule::Relaxed}) {
    if (rule == LegacyByeRule::Relaxed && !forfeit_winners) break;
    const SwissField before = rule == LegacyByeRule::Strict ? field_before(tally, rule) : relaxed;
    // Where the bounds alone show that forfeit winners must sit out, no search is needed to say so.
    if (rule == LegacyByeRule::Strict && forfeit_winners &&
        SwissLookahead(0).completion(before, later_rounds + 1) == Completion::Impossible) {
      continue;
    }
    const std::vector<std::uint64_t> byes = bye_order(ranking, tally, rule);
    SwissLookahead lookahead(carried ? kSwissFallbackBudget : kSwissLookaheadBudget);
    if (carried && !carried->empty()) lookahead.prefer({carried->begin() + 1, carried->end()});
    std::optional<SwissCompletionPlan> proof;
    auto leaves_a_completion = [&](std::optional<std::uint64_t> bye,
                                   std::span<const ParticipantPair> pairs) {
      SwissField after = before;
      SwissRoundPlan played{.bye = bye};
      if (bye) after.sit_out(*bye);
      for (const auto& [a, b] : pairs) {
        after.meet(a, b);
        played.pairs.push_back({.first = a, .second = b});
      }
      SwissRoundCheck check = check_swiss_round(lookahead, std::move(after), played, later_rounds,
                                                round == 1, carried.has_value());
      if (check.taken) proof = std::move(check.proof);
      return check.taken;
    };
    auto greedy = seat_legacy_round(ranking, byes, {});
    if (greedy && leaves_a_completion(greedy->bye, greedy->pairs)) {
      greedy->later = std::move(proof);
      return std::move(*greedy);
    }
    // With its budget spent, the lookahead proves no other round.
    if (greedy && !(carried && lookahead.spent())) {
      if (auto completable = seat_legacy_round(ranking, byes, leaves_a_completion)) {
        completable->later = std::move(proof);
        return std::move(*completable);
      }
    }
    if (auto planned = plan_by_lookahead(ranking, byes, before, round, carried)) {
      return std::move(*planned);
    }
    if (!unproved) unproved = std::move(greedy);
  }
  if (carried && !carried->empty()) {
    return ranked_round(ranking, carried->front(),
                        SwissCompletionPlan(carried->begin() + 1, carried->end()));
  }
  if (unproved) return std::move(*unproved);
  if (ranking.size() % 2 == 1) {
    return std::unexpected(CoreError::config(fmt::format(
        "Swiss round {} has no eligible repeat-free bye assignment; reduce `rounds` or inspect "
        "the pairing history",
        round)));
  }
  return std::unexpected(CoreError::config(
      fmt::format("Swiss round {} cannot be paired without a repeat; reduce `rounds`", round)));
}

// A round the lookahead plans, for the first of `byes` it finds one for. Where a proof of some
// earlier round is carried, only a round proved to leave a pairing of the later rounds counts.
std::optional<LegacyRound> LegacySwissSchedule::plan_by_lookahead(
    std::span<const std::uint64_t> ranking, std::span<const std::uint64_t> byes,
    const SwissField& before, std::uint32_t round,
    const std::optional<SwissCompletionPlan>& carried) const {
  std::vector<std::optional<std::size_t>> sits_out;
  if (ranking.size() % 2 == 0) sits_out.emplace_back();
  for (const std::uint64_t bye : byes) sits_out.emplace_back(bye);
  SwissLookahead lookahead(carried ? kSwissFallbackBudget : kSwissLookaheadBudget);
  if (carried) lookahead.prefer(*carried);
  for (const std::optional<std::size_t>& bye : sits_out) {
    auto planned = lookahead.plan_round(before, shape_.rounds - round + 1, bye, {});
    if (!planned || (carried && !lookahead.proof())) continue;
    return ranked_round(ranking, *planned, lookahead.proof());
  }
  return std::nullopt;
}

// Ranking: score descending, then participant index. Scores are sums of halves and bye points,
// so they compare exactly.
Result<std::optional<std::uint64_t>> LegacySwissSchedule::pair_round(std::uint32_t round,
                                                                     const Tally& tally) {
  std::vector<std::uint64_t> ranking(shape_.participants);
  std::iota(ranking.begin(), ranking.end(), 0U);
  std::stable_sort(ranking.begin(), ranking.end(), [&](std::uint64_t a, std::uint64_t b) {
    return tally.scores[a] > tally.scores[b];
  });
  auto planned = plan_legacy_round(ranking, round, tally);
  if (!planned) return std::unexpected(std::move(planned).error());
  if (planned->bye) had_bye_[*planned->bye] = true;
  later_ = std::move(planned->later);
  // Pairs share no participant, so every colour can be chosen before any game is handed out.
  std::vector<Encounter> encounters;
  for (const auto& [first, second] : planned->pairs) {
    played_pairs_.insert(std::minmax(first, second));
    // The side with fewer net White games gets White; on equal balances the higher-ranked one.
    const bool first_white = tally.colour_balance[first] <= tally.colour_balance[second];
    encounters.push_back(Encounter{.round = round,
                                   .first = first_white ? first : second,
                                   .second = first_white ? second : first,
                                   .games = shape_.games});
  }
  set_stage(std::move(encounters));
  return planned->bye;
}

}  // namespace

std::unique_ptr<FormatSchedule> legacy_swiss_schedule(const ScheduleShape& shape) {
  return std::make_unique<LegacySwissSchedule>(shape);
}

}  // namespace vantorelle
