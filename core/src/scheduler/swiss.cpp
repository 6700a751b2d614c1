// Swiss rounds, and the legacy pairing system: by score, without repeats. FIDE Dutch rounds are
// paired by a backend (scheduler/dutch_swiss.cpp).
#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "scheduler/repeat_free_pairing.hpp"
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

class LegacySwissSchedule final : public SwissRounds {
 public:
  using SwissRounds::SwissRounds;

 private:
  Result<std::optional<std::uint64_t>> pair_round(std::uint32_t round, const Tally& tally) override;
  Result<std::uint64_t> take_bye(std::vector<std::uint64_t>& ranking, const Tally& tally,
                                 std::uint32_t round) const;

  std::set<ParticipantPair> played_pairs_{};
};

// Ranking: score descending, then participant index. Scores are sums of halves and bye points,
// so they compare exactly.
Result<std::optional<std::uint64_t>> LegacySwissSchedule::pair_round(std::uint32_t round,
                                                                     const Tally& tally) {
  std::vector<std::uint64_t> ranking(shape_.participants);
  std::iota(ranking.begin(), ranking.end(), 0U);
  std::stable_sort(ranking.begin(), ranking.end(), [&](std::uint64_t a, std::uint64_t b) {
    return tally.scores[a] > tally.scores[b];
  });
  std::optional<std::uint64_t> bye;
  if (ranking.size() % 2 == 1) {
    auto taken = take_bye(ranking, tally, round);
    if (!taken) return std::unexpected(std::move(taken).error());
    bye = *taken;
  }
  std::uint32_t budget = kRepeatFreeSearchBudget;
  const auto pairs = find_repeat_free_pairing(ranking, played_pairs_, budget);
  if (!pairs) {
    return std::unexpected(CoreError::config(
        fmt::format("Swiss round {} cannot be paired without a repeat; reduce `rounds`", round)));
  }
  // Pairs share no participant, so every colour can be chosen before any game is handed out.
  std::vector<Encounter> encounters;
  for (const auto& [first, second] : *pairs) {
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

// The bye goes to the lowest-ranked participant who never had a bye or a forfeit win and without
// whom the rest can still be paired without a repeat; it leaves the ranking.
Result<std::uint64_t> LegacySwissSchedule::take_bye(std::vector<std::uint64_t>& ranking,
                                                    const Tally& tally, std::uint32_t round) const {
  for (std::size_t pos = ranking.size(); pos-- > 0;) {
    const std::uint64_t candidate = ranking[pos];
    if (tally.had_bye_or_forfeit_win[candidate]) continue;
    std::vector<std::uint64_t> rest = ranking;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(pos));
    std::uint32_t budget = kRepeatFreeSearchBudget;
    if (!find_repeat_free_pairing(rest, played_pairs_, budget)) continue;
    ranking = std::move(rest);
    return candidate;
  }
  return std::unexpected(CoreError::config(fmt::format(
      "Swiss round {} has no eligible repeat-free bye assignment; reduce `rounds` or inspect the "
      "pairing history",
      round)));
}

}  // namespace

std::unique_ptr<FormatSchedule> legacy_swiss_schedule(const ScheduleShape& shape) {
  return std::make_unique<LegacySwissSchedule>(shape);
}

}  // namespace vantorelle
