/*
 * Builds the scheduler and drives it batch by batch. build_scheduler sets up the opening plan, the
 * participants, a shape with configured zeros raised to one, the format schedule and zeroed
 * per-participant tallies. next_batch then hands each batch's results to the format, checks and
 * tallies them, and asks for more games. A new stage is begun only once the open pairing's games
 * are all out, and a stage the format does not give ends the schedule.
 */
#include "scheduler/scheduler.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "config/sprt_keys.hpp"
#include "scheduler/planned_games.hpp"

namespace vantorelle {
namespace {

std::uint32_t at_least_one(std::uint32_t configured) {
  return configured == 0 ? 1 : configured;
}

// Knockout leaves the switch and gets the slot bracket under cutechess's pairing rule, the plain
// knockout otherwise.
std::unique_ptr<FormatSchedule> format_schedule(const TournamentConfig& config,
                                                const ScheduleShape& shape,
                                                std::span<const std::string> participants,
                                                SchedulerServices& services, bool has_suite,
                                                std::uint64_t seed) {
  switch (config.format) {
    case FormatKind::Match:
      return match_schedule(config, shape);
    case FormatKind::RoundRobin:
    case FormatKind::DoubleRoundRobin:
      return round_robin_schedule(config, shape);
    case FormatKind::Gauntlet:
      return gauntlet_schedule(config, shape);
    case FormatKind::Pyramid:
      return pyramid_schedule(config, shape);
    case FormatKind::Scheduled:
      return pairings_file_schedule(config.pairings_file, participants, has_suite);
    case FormatKind::Swiss:
      if (config.pairing_system == SwissPairingSystem::FideDutch2026) {
        // The pairer is moved out of `services`, which build_scheduler received by value, so it is
        // taken once.
        return dutch_swiss_schedule(config, shape, participants,
                                    std::move(services.pair_dutch_round));
      }
      return legacy_swiss_schedule(shape);
    case FormatKind::Knockout:
      break;
  }
  if (config.pairing_rule == PairingRule::Cutechess) {
    return slot_knockout_schedule(config, shape, seed);
  }
  return knockout_schedule(shape);
}

// A cycle as long as the suite or longer is the suite's own order.
std::uint64_t opening_cycle(const TournamentConfig& config, const OpeningSource* suite) {
  if (!suite || !config.opening_cycle) return 0;
  // A configured 0 is raised to 1; with a suite of 10 openings, 4 stays 4 while 10 or 12 gives 0,
  // meaning no cycle.
  const std::uint64_t cycle = std::max<std::uint64_t>(*config.opening_cycle, 1);
  return cycle < suite->size() ? cycle : 0;
}

// a × b × ..., or nothing when the product does not fit.
std::optional<std::uint64_t> checked_product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t product = 1;
  for (std::uint64_t factor : factors) {
    // The builtin stores the wrapped product and returns true on overflow, so the first factor
    // that overflows ends the loop with nothing.
    if (__builtin_mul_overflow(product, factor, &product)) return std::nullopt;
  }
  return product;
}

}  // namespace

std::optional<std::uint64_t> planned_game_count(const TournamentConfig& config, std::uint64_t n,
                                                std::uint64_t rounds, std::uint64_t games,
                                                std::uint64_t seeds) {
  switch (config.format) {
    case FormatKind::Match:
      if (config.sprt) {
        // Games are played in pairs, so an odd limit still completes its last pair.
        std::uint64_t max_games = effective<&SprtConfig::max_games>(*config.sprt);
        // A limit of 7 becomes (7/2 + 1) × 2 = 8, while 8 stays 8.
        return max_games % 2 == 0 ? max_games : checked_product({max_games / 2 + 1, 2});
      }
      return checked_product({rounds, games});
    case FormatKind::RoundRobin:
    case FormatKind::Pyramid:
      // Subtracting n > 0 keeps n = 0 from wrapping; 5 participants give 5 × 4 / 2 = 10
      // encounters.
      return checked_product({n * (n - (n > 0)) / 2, rounds, games});
    case FormatKind::DoubleRoundRobin:
      return checked_product({n, n - (n > 0), rounds, games});
    case FormatKind::Gauntlet:
      if (seeds >= n) return 0;
      if (config.pairing_rule == PairingRule::Fastchess) {  // the seeds meet too
        // Every pair with a seed in it: 5 participants and 2 seeds give 2 × 5 − 3 = 7, the seeds'
        // own 0-1 plus 2 × 3.
        return checked_product({seeds * n - seeds * (seeds + 1) / 2, rounds, games});
      }
      return checked_product({seeds, n - seeds, rounds, games});
    case FormatKind::Swiss:
      // One encounter per two participants each round; with an odd count the one left over adds
      // nothing.
      return checked_product({n / 2, rounds, games});
    case FormatKind::Knockout:
    case FormatKind::Scheduled:
      return std::nullopt;
  }
  return std::nullopt;
}

Result<Scheduler> build_scheduler(const TournamentConfig& config,
                                  std::span<const EngineProfile> engines, std::uint64_t seed,
                                  SchedulerServices services) {
  auto plan = build_opening_plan(config, engines, seed, services.openings);
  // The plan is built first, and its error is returned before any of the scheduler is set up.
  if (!plan) return std::unexpected(std::move(plan).error());
  Scheduler scheduler;
  scheduler.config_ = config;
  for (const EngineProfile& engine : engines) scheduler.participants_.push_back(engine.name);
  const std::size_t n = engines.size();
  scheduler.shape_ = ScheduleShape{.participants = n,
                                   .games = at_least_one(config.games),
                                   .rounds = at_least_one(config.rounds),
                                   .seeds = at_least_one(config.seeds)};
  scheduler.advance_policy_ = opening_policy(config).value_or(AdvancePolicy::Default);
  scheduler.suite_ = std::move(*plan);
  // Reads the suite's size, so it must follow the move into suite_, as must the has_suite flag
  // below.
  scheduler.cycle_length_ = opening_cycle(config, scheduler.suite_.get());
  scheduler.format_ = format_schedule(config, scheduler.shape_, scheduler.participants_, services,
                                      scheduler.suite_ != nullptr, seed);
  // The per-participant tables are sized to n; check_results keeps the indices of fed-back results
  // inside them.
  scheduler.tally_.scores.assign(n, 0.0);
  scheduler.tally_.had_bye_or_forfeit_win.assign(n, false);
  scheduler.tally_.colour_balance.assign(n, 0);
  scheduler.max_batch_games_ = std::max<std::uint64_t>(services.max_batch_games, 1);
  return scheduler;
}

std::optional<std::size_t> Scheduler::opening_count() const {
  if (!suite_) return std::nullopt;
  return suite_->size();
}

std::vector<ByeRecord> Scheduler::take_pending_byes() {
  return std::exchange(pending_byes_, {});
}

Result<std::optional<Batch>> Scheduler::next_batch(std::span<const RoundResult> results) {
  // The format takes the results before they are checked or tallied here.
  if (auto taken = format_->take_results(results); !taken) {
    return std::unexpected(std::move(taken).error());
  }
  if (auto checked = check_results(results); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  count_results(results);
  // Results fed in after the end are still tallied above.
  if (finished_) return std::nullopt;
  auto batch = next_games();
  // An error from next_games also ends the schedule; a missing stage has already set finished_
  // inside it.
  if (!batch) finished_ = true;
  return batch;
}

// A stage begins once every game of the one before has been handed out; the runner feeds back a
// batch's results with the request for the next, so by then all of them are in.
Result<std::optional<Batch>> Scheduler::next_games() {
  if (stage_scheduled()) {
    // The format sees the tally with every result fed back so far counted.
    auto stage = format_->begin_stage(tally_);
    if (!stage) return std::unexpected(std::move(stage).error());
    if (!*stage) {
      finished_ = true;
      return std::nullopt;
    }
    // Awarded before the batch is filled, so the bye's points are in the tally and the record
    // waits for take_pending_byes.
    if ((*stage)->bye) award_bye(*(*stage)->bye, (*stage)->round);
  }
  auto batch = fill_batch();
  if (!batch) return std::unexpected(std::move(batch).error());
  return std::optional<Batch>(std::move(*batch));
}

// Results come from the scheduler's own jobs; one that names anyone else would index outside the
// per-participant tables, so it is refused instead.
Result<void> Scheduler::check_results(std::span<const RoundResult> results) const {
  const std::size_t n = participant_count();
  for (const RoundResult& result : results) {
    // A forfeit winner, when named, is checked too, since count_results indexes by it.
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
    if (result.forfeit_winner) tally_.had_bye_or_forfeit_win[*result.forfeit_winner] = true;
    tally_.scores[result.white] += result.white_score;
    // Black gets the complement: a white_score of 0.5 adds 0.5 to each.
    tally_.scores[result.black] += 1.0 - result.white_score;
  }
}

void Scheduler::award_bye(std::uint64_t participant, std::uint32_t round) {
  tally_.had_bye_or_forfeit_win[participant] = true;
  // The same configured points go to the tally and to the record the runner takes.
  tally_.scores[participant] += config_.swiss_bye;
  pending_byes_.push_back(
      ByeRecord{.participant = participant, .points = config_.swiss_bye, .round = round});
}

}  // namespace vantorelle
