// Swiss rounds, and the legacy pairing system: by score, without repeats. FIDE Dutch rounds are
// paired by a backend (scheduler/dutch_swiss.cpp).
#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "scheduler/repeat_free_pairing.hpp"
#include "scheduler/swiss_round_policy.hpp"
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

// The legacy system as the round-planning policy asks it: a round of the ranking paired without
// a repeat, the bye to the lowest-ranked candidate without whom the rest can be paired.
class LegacyRoundSystem final : public SwissRoundSystem {
 public:
  LegacyRoundSystem(std::span<const std::uint64_t> ranking, std::uint32_t round, const Tally& tally,
                    const std::set<ParticipantPair>& played_pairs, const std::vector<bool>& had_bye)
      : ranking_(ranking),
        round_(round),
        tally_(tally),
        played_pairs_(played_pairs),
        had_bye_(had_bye) {}

  std::optional<SwissField> field(SwissByeRule rule) const override;
  Result<SwissRoundPlan> own_round(SwissByeRule rule) override;
  std::optional<SwissRoundPlan> own_round_among(SwissByeRule rule,
                                                const SwissRoundFilter& accept) override;
  std::vector<std::size_t> bye_order(SwissByeRule rule) const override;

 private:
  std::optional<SwissRoundPlan> seat_legacy_round(std::span<const std::size_t> byes,
                                                  const SwissRoundFilter& accept) const;

  std::span<const std::uint64_t> ranking_;
  std::uint32_t round_;
  const Tally& tally_;
  const std::set<ParticipantPair>& played_pairs_;
  const std::vector<bool>& had_bye_;
};

class LegacySwissSchedule final : public SwissRounds {
 public:
  explicit LegacySwissSchedule(const ScheduleShape& shape)
      : SwissRounds(shape), had_bye_(shape.participants, false) {}

 private:
  Result<std::optional<std::uint64_t>> pair_round(std::uint32_t round, const Tally& tally) override;

  std::set<ParticipantPair> played_pairs_{};
  std::vector<bool> had_bye_{};
  // The rounds the last round was found to leave to the end, from the next one on.
  std::optional<SwissCompletionPlan> later_{};
};

// The bye candidates in the order they are offered the bye: lowest-ranked first, under `rule`.
// Empty with an even count.
std::vector<std::size_t> LegacyRoundSystem::bye_order(SwissByeRule rule) const {
  std::vector<std::size_t> byes;
  if (ranking_.size() % 2 == 0) return byes;
  for (bool forfeit_winners : {false, true}) {
    if (forfeit_winners && rule == SwissByeRule::Strict) break;
    for (std::size_t pos = ranking_.size(); pos-- > 0;) {
      const std::uint64_t candidate = ranking_[pos];
      const bool forfeit_winner = tally_.had_bye_or_forfeit_win[candidate] && !had_bye_[candidate];
      if (!had_bye_[candidate] && forfeit_winner == forfeit_winners) byes.push_back(candidate);
    }
  }
  return byes;
}

// Who met whom, and who may still sit out under `rule`.
std::optional<SwissField> LegacyRoundSystem::field(SwissByeRule rule) const {
  SwissField field(ranking_.size());
  for (const auto& [a, b] : played_pairs_) field.meet(a, b);
  for (std::size_t p = 0; p < ranking_.size(); ++p) {
    const bool strict = rule == SwissByeRule::Strict;
    if (had_bye_[p] || (strict && tally_.had_bye_or_forfeit_win[p])) field.sit_out(p);
  }
  return field;
}

// The bye goes to the first of `byes` without whom the rest can still be paired without a
// repeat, as `accept` allows; it leaves the ranking. With an even count there is no bye. Each
// pair is led by its higher-ranked participant, the pairs in ranking order.
std::optional<SwissRoundPlan> LegacyRoundSystem::seat_legacy_round(
    std::span<const std::size_t> byes, const SwissRoundFilter& accept) const {
  auto pair_without = [&](std::optional<std::size_t> bye,
                          std::span<const std::uint64_t> rest) -> std::optional<SwissRoundPlan> {
    auto round_of = [&](std::span<const ParticipantPair> pairs) {
      SwissRoundPlan seated{.bye = bye};
      for (const auto& [a, b] : pairs) seated.pairs.push_back({.first = a, .second = b});
      return seated;
    };
    PairingFilter accept_pairs;
    if (accept) {
      accept_pairs = [&](std::span<const ParticipantPair> pairs) {
        return accept(round_of(pairs));
      };
    }
    std::uint32_t budget = kRepeatFreeSearchBudget;
    auto pairs = find_repeat_free_pairing(rest, played_pairs_, budget, accept_pairs);
    if (!pairs) return std::nullopt;
    return round_of(*pairs);
  };
  if (ranking_.size() % 2 == 0) return pair_without(std::nullopt, ranking_);
  for (const std::size_t candidate : byes) {
    std::vector<std::uint64_t> rest(ranking_.begin(), ranking_.end());
    std::erase(rest, candidate);
    if (auto seated = pair_without(candidate, rest)) return seated;
  }
  return std::nullopt;
}

Result<SwissRoundPlan> LegacyRoundSystem::own_round(SwissByeRule rule) {
  if (auto seated = seat_legacy_round(bye_order(rule), {})) return std::move(*seated);
  if (ranking_.size() % 2 == 1) {
    return std::unexpected(CoreError::config(fmt::format(
        "Swiss round {} has no eligible repeat-free bye assignment; reduce `rounds` or inspect "
        "the pairing history",
        round_)));
  }
  return std::unexpected(CoreError::config(
      fmt::format("Swiss round {} cannot be paired without a repeat; reduce `rounds`", round_)));
}

std::optional<SwissRoundPlan> LegacyRoundSystem::own_round_among(SwissByeRule rule,
                                                                 const SwissRoundFilter& accept) {
  return seat_legacy_round(bye_order(rule), accept);
}

// A round as planned, its pairs led by their higher-ranked participant and in ranking order.
std::vector<ParticipantPair> ranked_pairs(std::span<const std::uint64_t> ranking,
                                          const SwissRoundPlan& planned) {
  std::vector<std::size_t> rank_of(ranking.size());
  for (std::size_t pos = 0; pos < ranking.size(); ++pos) rank_of[ranking[pos]] = pos;
  std::vector<ParticipantPair> pairs;
  for (const SwissPlannedPair& pair : planned.pairs) {
    const bool first_higher = rank_of[pair.first] < rank_of[pair.second];
    pairs.emplace_back(first_higher ? pair.first : pair.second,
                       first_higher ? pair.second : pair.first);
  }
  std::ranges::sort(pairs, {}, [&](const ParticipantPair& pair) { return rank_of[pair.first]; });
  return pairs;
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
  LegacyRoundSystem system(ranking, round, tally, played_pairs_, had_bye_);
  auto planned = plan_swiss_round(system, round, shape_.rounds, later_);
  if (!planned) return std::unexpected(std::move(planned).error());
  const std::optional<std::uint64_t> bye = planned->round.bye;
  if (bye) had_bye_[*bye] = true;
  later_ = std::move(planned->later);
  // Pairs share no participant, so every colour can be chosen before any game is handed out.
  std::vector<Encounter> encounters;
  for (const auto& [first, second] : ranked_pairs(ranking, planned->round)) {
    played_pairs_.insert(std::minmax(first, second));
    // The side with fewer net White games gets White; on equal balances the higher-ranked one.
    const bool first_white = tally.colour_balance[first] <= tally.colour_balance[second];
    encounters.push_back(Encounter{.round = round,
                                   .first = first_white ? first : second,
                                   .second = first_white ? second : first,
                                   .games = shape_.games});
  }
  set_stage(std::move(encounters));
  return bye;
}

}  // namespace

std::unique_ptr<FormatSchedule> legacy_swiss_schedule(const ScheduleShape& shape) {
  return std::make_unique<LegacySwissSchedule>(shape);
}

}  // namespace vantorelle
