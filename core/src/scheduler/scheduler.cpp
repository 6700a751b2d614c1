#include "scheduler/scheduler.hpp"

#include <algorithm>
#include <utility>

namespace vantorelle {
namespace {

std::uint32_t at_least_one(std::uint32_t configured) {
  return configured == 0 ? 1 : configured;
}

}  // namespace

Result<Scheduler> build_scheduler(const TournamentConfig& config,
                                  std::span<const EngineProfile> engines, std::uint64_t seed,
                                  SchedulerServices services) {
  auto plan = build_opening_plan(config, engines, seed, services.openings);
  if (!plan) return std::unexpected(std::move(plan).error());
  Scheduler scheduler;
  scheduler.config_ = config;
  for (const EngineProfile& engine : engines) scheduler.participants_.push_back(engine.name);
  const std::size_t n = engines.size();
  scheduler.games_ = at_least_one(config.games);
  scheduler.rounds_ = at_least_one(config.rounds);
  scheduler.seeds_ = at_least_one(config.seeds);
  scheduler.advance_policy_ = config.openings ? config.openings->policy : AdvancePolicy::Default;
  scheduler.suite_ = std::move(*plan);
  scheduler.scores_.assign(n, 0.0);
  scheduler.had_bye_or_forfeit_win_.assign(n, false);
  scheduler.colour_balance_.assign(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) scheduler.knockout_.alive.push_back(i);
  if (scheduler.uses_dutch()) {
    for (std::size_t i = 0; i < n; ++i) {
      scheduler.dutch_players_.push_back(
          engine_dutch_player(static_cast<std::uint32_t>(i + 1), engines[i].name));
    }
  }
  scheduler.pair_dutch_round_ = std::move(services.pair_dutch_round);
  scheduler.max_batch_games_ = std::max<std::uint64_t>(services.max_batch_games, 1);
  return scheduler;
}

bool Scheduler::uses_dutch() const {
  return config_.format == FormatKind::Swiss &&
         config_.pairing_system == SwissPairingSystem::FideDutch2026;
}

std::optional<std::size_t> Scheduler::opening_count() const {
  if (!suite_) return std::nullopt;
  return suite_->size();
}

std::vector<ByeRecord> Scheduler::take_pending_byes() {
  return std::exchange(pending_byes_, {});
}

Result<std::optional<Batch>> Scheduler::next_batch(std::span<const RoundResult> results) {
  if (uses_dutch()) {
    if (auto recorded = record_dutch_results(results); !recorded) {
      return std::unexpected(std::move(recorded).error());
    }
  }
  if (auto checked = check_results(results); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  count_results(results);
  if (finished_) return std::nullopt;
  switch (config_.format) {
    case FormatKind::Match:
    case FormatKind::RoundRobin:
    case FormatKind::DoubleRoundRobin:
    case FormatKind::Gauntlet:
    case FormatKind::Pyramid:
      return fixed_schedule_batch();
    case FormatKind::Scheduled:
      return scheduled_batch();
    case FormatKind::Swiss:
      return swiss_batch();
    case FormatKind::Knockout:
      break;
  }
  return knockout_batch(results);
}

// Results come from the scheduler's own jobs; one that names anyone else would index outside the
// per-participant tables, so it is refused instead.
Result<void> Scheduler::check_results(std::span<const RoundResult> results) const {
  const std::size_t n = participant_count();
  for (const RoundResult& result : results) {
    const bool known_winner = !result.forfeit_winner || *result.forfeit_winner < n;
    if (result.white >= n || result.black >= n || !known_winner) {
      return std::unexpected(
          CoreError::config("scheduler feedback contains an invalid participant"));
    }
  }
  return {};
}

void Scheduler::count_results(std::span<const RoundResult> results) {
  for (const RoundResult& result : results) {
    if (result.forfeit_winner) had_bye_or_forfeit_win_[*result.forfeit_winner] = true;
    scores_[result.white] += result.white_score;
    scores_[result.black] += 1.0 - result.white_score;
  }
}

void Scheduler::award_bye(std::uint64_t participant, std::uint32_t round) {
  had_bye_or_forfeit_win_[participant] = true;
  scores_[participant] += config_.swiss_bye;
  pending_byes_.push_back(
      ByeRecord{.participant = participant, .points = config_.swiss_bye, .round = round});
}

}  // namespace vantorelle
