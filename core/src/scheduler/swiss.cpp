// Swiss rounds: each round is paired once all games of the round before have been handed out and
// their results fed back, then handed out in one batch or more. The legacy system pairs by score
// without repeats; FIDE Dutch rounds are paired by a backend (scheduler/dutch_swiss.cpp).
#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "scheduler/repeat_free_pairing.hpp"
#include "scheduler/scheduler.hpp"

namespace vantorelle {

Result<std::optional<Batch>> Scheduler::swiss_batch() {
  if (stage_scheduled()) {
    if (swiss_round_ >= rounds_) {
      finished_ = true;
      return std::nullopt;
    }
    const std::uint32_t round = ++swiss_round_;
    auto paired = uses_dutch() ? dutch_swiss_round(round) : legacy_swiss_round(round);
    if (!paired) return std::unexpected(std::move(paired).error());
  }
  auto batch = fill_batch();
  if (!batch) return std::unexpected(std::move(batch).error());
  return std::optional<Batch>(std::move(*batch));
}

// Ranking: score descending, then participant index. Scores are sums of halves and bye points,
// so they compare exactly.
Result<void> Scheduler::legacy_swiss_round(std::uint32_t round) {
  std::vector<std::uint64_t> ranking(participant_count());
  std::iota(ranking.begin(), ranking.end(), 0U);
  std::stable_sort(ranking.begin(), ranking.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return scores_[a] > scores_[b]; });
  if (ranking.size() % 2 == 1) {
    if (auto awarded = award_legacy_bye(ranking, round); !awarded) {
      return std::unexpected(std::move(awarded).error());
    }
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
    const bool first_white = colour_balance_[first] <= colour_balance_[second];
    encounters.push_back(Encounter{.round = round,
                                   .first = first_white ? first : second,
                                   .second = first_white ? second : first,
                                   .games = games_});
  }
  begin_stage(std::move(encounters));
  return {};
}

// The bye goes to the lowest-ranked participant who never had a bye or a forfeit win and without
// whom the rest can still be paired without a repeat.
Result<void> Scheduler::award_legacy_bye(std::vector<std::uint64_t>& ranking, std::uint32_t round) {
  for (std::size_t pos = ranking.size(); pos-- > 0;) {
    const std::uint64_t candidate = ranking[pos];
    if (had_bye_or_forfeit_win_[candidate]) continue;
    std::vector<std::uint64_t> rest = ranking;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(pos));
    std::uint32_t budget = kRepeatFreeSearchBudget;
    if (!find_repeat_free_pairing(rest, played_pairs_, budget)) continue;
    ranking = std::move(rest);
    award_bye(candidate, round);
    return {};
  }
  return std::unexpected(CoreError::config(fmt::format(
      "Swiss round {} has no eligible repeat-free bye assignment; reduce `rounds` or inspect the "
      "pairing history",
      round)));
}

}  // namespace vantorelle
