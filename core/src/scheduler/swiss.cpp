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

// One round of the legacy system: who sits out, if anyone, and the pairs in the order found.
struct LegacyRound {
  std::optional<std::uint64_t> bye{};
  std::vector<ParticipantPair> pairs{};
};

// Whether the search may settle on a round: its bye, if any, and its pairs.
using LegacyRoundFilter =
    std::function<bool(std::optional<std::uint64_t>, std::span<const ParticipantPair>)>;

class LegacySwissSchedule final : public SwissRounds {
 public:
  using SwissRounds::SwissRounds;

 private:
  Result<std::optional<std::uint64_t>> pair_round(std::uint32_t round, const Tally& tally) override;
  std::optional<LegacyRound> seat_legacy_round(std::span<const std::uint64_t> ranking,
                                               const Tally& tally,
                                               const LegacyRoundFilter& accept) const;
  Result<LegacyRound> plan_legacy_round(std::span<const std::uint64_t> ranking, std::uint32_t round,
                                        const Tally& tally) const;
  std::optional<LegacyRound> plan_by_lookahead(std::span<const std::uint64_t> ranking,
                                               const SwissField& before, std::uint32_t round,
                                               const Tally& tally) const;

  std::set<ParticipantPair> played_pairs_{};
};

// The bye goes to the lowest-ranked participant who never had a bye or a forfeit win and without
// whom the rest can still be paired without a repeat, as `accept` allows; it leaves the ranking.
// With an even count there is no bye.
std::optional<LegacyRound> LegacySwissSchedule::seat_legacy_round(
    std::span<const std::uint64_t> ranking, const Tally& tally,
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
  for (std::size_t pos = ranking.size(); pos-- > 0;) {
    const std::uint64_t candidate = ranking[pos];
    if (tally.had_bye_or_forfeit_win[candidate]) continue;
    std::vector<std::uint64_t> rest(ranking.begin(), ranking.end());
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(pos));
    if (auto seated = pair_without(candidate, rest)) return seated;
  }
  return std::nullopt;
}

// The first round in search order, unless it leaves the later rounds no pairing while another
// round leaves them one: then the first such round in the same order. When the search runs out of
// budget first (a large field late in the tournament), the first bye candidate in the same order
// with a round that leaves a pairing of the later rounds sits out, and the pairs of that round
// are ordered by their higher-ranked participant.
Result<LegacyRound> LegacySwissSchedule::plan_legacy_round(std::span<const std::uint64_t> ranking,
                                                           std::uint32_t round,
                                                           const Tally& tally) const {
  SwissField before(shape_.participants);
  for (const auto& [a, b] : played_pairs_) before.meet(a, b);
  for (std::size_t p = 0; p < shape_.participants; ++p) {
    if (tally.had_bye_or_forfeit_win[p]) before.sit_out(p);
  }
  const std::uint32_t later_rounds = shape_.rounds - round;
  SwissLookahead lookahead;
  auto leaves_a_completion = [&](std::optional<std::uint64_t> bye,
                                 std::span<const ParticipantPair> pairs) {
    SwissField after = before;
    if (bye) after.sit_out(*bye);
    for (const auto& [a, b] : pairs) after.meet(a, b);
    return lookahead.completion(std::move(after), later_rounds) != Completion::Impossible;
  };
  auto greedy = seat_legacy_round(ranking, tally, {});
  if (greedy && leaves_a_completion(greedy->bye, greedy->pairs)) return std::move(*greedy);
  if (greedy) {
    if (auto completable = seat_legacy_round(ranking, tally, leaves_a_completion)) {
      return std::move(*completable);
    }
  }
  if (auto planned = plan_by_lookahead(ranking, before, round, tally)) return std::move(*planned);
  if (greedy) return std::move(*greedy);
  if (ranking.size() % 2 == 1) {
    return std::unexpected(CoreError::config(fmt::format(
        "Swiss round {} has no eligible repeat-free bye assignment; reduce `rounds` or inspect "
        "the pairing history",
        round)));
  }
  return std::unexpected(CoreError::config(
      fmt::format("Swiss round {} cannot be paired without a repeat; reduce `rounds`", round)));
}

std::optional<LegacyRound> LegacySwissSchedule::plan_by_lookahead(
    std::span<const std::uint64_t> ranking, const SwissField& before, std::uint32_t round,
    const Tally& tally) const {
  std::vector<std::size_t> rank_of(ranking.size());
  for (std::size_t pos = 0; pos < ranking.size(); ++pos) rank_of[ranking[pos]] = pos;
  std::vector<std::optional<std::size_t>> byes;
  if (ranking.size() % 2 == 0) byes.emplace_back();
  for (std::size_t pos = ranking.size(); pos-- > 0 && ranking.size() % 2 == 1;) {
    if (!tally.had_bye_or_forfeit_win[ranking[pos]]) byes.emplace_back(ranking[pos]);
  }
  SwissLookahead lookahead;
  for (const std::optional<std::size_t>& bye : byes) {
    auto planned = lookahead.plan_round(before, shape_.rounds - round + 1, bye, {});
    if (!planned) continue;
    LegacyRound seated{.bye = bye};
    for (const SwissPlannedPair& pair : planned->pairs) {
      const bool first_higher = rank_of[pair.first] < rank_of[pair.second];
      seated.pairs.emplace_back(first_higher ? pair.first : pair.second,
                                first_higher ? pair.second : pair.first);
    }
    std::ranges::sort(seated.pairs, {},
                      [&](const ParticipantPair& pair) { return rank_of[pair.first]; });
    return seated;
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
