// Scheduler: the schedule of one tournament, for all eight formats.
//
// Built once per run from the configuration, the validated participants and the run's seed, it
// is asked for one batch of games after another, each time with the results of the batch before.
// It answers with a batch (possibly empty) or with no batch at all; only the absence of a batch
// ends the schedule. Byes it awards wait in it until the runner takes them after each batch.
//
// Who meets whom is the format's (scheduler/format_schedule.hpp); the scheduler makes the games:
// openings, colours within an encounter, game and pair numbers, byes and batches.
//
// The schedule is a pure function of the configuration, the seed and the results fed back, in
// order: a resumed run replays the logged results and receives the same games again. The
// scheduler is single-threaded and holds no locks; only the thread that built it calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"
#include "openings/opening.hpp"
#include "scheduler/bye_record.hpp"
#include "scheduler/dutch_records.hpp"
#include "scheduler/format_schedule.hpp"
#include "scheduler/game_job.hpp"
#include "scheduler/opening_plan.hpp"
#include "scheduler/suite_source.hpp"

namespace vantorelle {

// The most games one batch holds. A longer schedule, a round or even one encounter is handed out
// over several batches, so that its jobs never all exist at once; the games and their order are
// those of one whole batch.
inline constexpr std::uint64_t kMaxBatchGames = 2048;

// What the scheduler uses of other subsystems; tests put their own in place.
struct SchedulerServices {
  OpeningServices openings = standard_opening_services();
  DutchRoundPairer pair_dutch_round = configured_dutch_pairer();
  std::uint64_t max_batch_games = kMaxBatchGames;  // 0 counts as 1
};

class Scheduler {
 public:
  // The next games in dispatch order; nothing once the schedule is exhausted (results passed
  // then are still counted). After an error the scheduler must not be used again.
  Result<std::optional<Batch>> next_batch(std::span<const RoundResult> results);

  // The byes awarded since the last call, oldest first, leaving none behind.
  std::vector<ByeRecord> take_pending_byes();
  // What gave way in pairing the rounds begun since the last call (a rule a Swiss round bends, a
  // backend whose round was not taken), one line each without a "warning: " prefix, oldest first.
  std::vector<std::string> take_pairing_warnings() { return format_->take_warnings(); }

  const TournamentConfig& config() const { return config_; }
  // Display names; a participant's index is its position here.
  const std::vector<std::string>& participants() const { return participants_; }
  std::size_t participant_count() const { return participants_.size(); }
  // Games per encounter, rounds and seeds as scheduled (a configured 0 counts as 1).
  std::uint32_t games() const { return shape_.games; }
  std::uint32_t rounds() const { return shape_.rounds; }
  std::uint32_t seeds() const { return shape_.seeds; }
  // The number of openings in the plan; nothing without one.
  std::optional<std::size_t> opening_count() const;
  // The FIDE Dutch records; empty unless the tournament is paired by FIDE Dutch.
  const std::vector<DutchPlayer>& dutch_players() const { return format_->dutch_players(); }
  // Who went through each knockout encounter decided so far; empty for other formats.
  const std::vector<DecidedEncounter>& decided_encounters() const {
    return format_->decided_encounters();
  }

 private:
  friend Result<Scheduler> build_scheduler(const TournamentConfig& config,
                                           std::span<const EngineProfile> engines,
                                           std::uint64_t seed, SchedulerServices services);
  Scheduler() = default;

  Result<void> check_results(std::span<const RoundResult> results) const;
  void count_results(std::span<const RoundResult> results);
  Result<std::optional<Batch>> next_games();
  void award_bye(std::uint64_t participant, std::uint32_t round);

  // Openings and games.
  Result<void> take_opening(std::uint32_t round);
  // A job with the next game and pair numbers already counted; the first to take an opening
  // after the suite wrapped carries the suite's size.
  GameJob job_from_current_opening(std::uint64_t white, std::uint64_t black, std::uint32_t round,
                                   JobKind kind);
  // The round of the game just counted: `round`, or its block of `round-games` games.
  std::uint32_t numbered_round(std::uint32_t round) const;
  // Whether the encounter's second participant is White in its game `i`, the game just counted.
  bool second_white(const Encounter& encounter, std::uint64_t i);
  // Games [first, end) of an encounter.
  Result<void> push_encounter_games(const Encounter& encounter, Batch& batch, std::uint64_t first,
                                    std::uint64_t end);
  Result<void> push_placed_game(const PlacedGame& game, Batch& batch);

  // Batches: the games of the stage in progress, pairing after pairing, up to the batch limit. An
  // encounter may end in a later batch than it began.
  Result<Batch> fill_batch();
  // Whether every game of the stage has been handed out.
  bool stage_scheduled() const { return !open_pairing_; }
  Result<void> open_next_pairing();

  TournamentConfig config_{};
  std::vector<std::string> participants_{};
  ScheduleShape shape_{};
  std::unique_ptr<FormatSchedule> format_{};
  AdvancePolicy advance_policy_ = AdvancePolicy::Default;
  std::unique_ptr<OpeningSource> suite_{};
  SharedOpening current_opening_{};
  std::uint64_t wrapped_suite_ = 0;  // for the next job made from the current opening
  std::optional<std::uint32_t> opening_round_{};
  // With a cycle shorter than the suite: its openings as first taken, and how many were taken.
  std::uint64_t cycle_length_ = 0;
  std::vector<SharedOpening> cycle_openings_{};
  std::uint64_t openings_taken_ = 0;
  // Under the pair-alternation colour rule: who is White in each pair's next game.
  std::map<ParticipantPair, std::uint64_t> next_white_{};
  Tally tally_{};
  std::vector<ByeRecord> pending_byes_{};
  std::uint64_t game_counter_ = 0;
  std::uint64_t pair_counter_ = 0;
  std::uint64_t max_batch_games_ = kMaxBatchGames;
  std::optional<Pairing> open_pairing_{};  // the next pairing with games to hand out
  std::uint64_t open_games_done_ = 0;      // its games handed out already
  bool finished_ = false;
};

// The scheduler for a validated configuration and its participants in configuration order. Fails
// with the opening plan's error (the plan is built here), or when `genfens` has no engine to ask.
Result<Scheduler> build_scheduler(const TournamentConfig& config,
                                  std::span<const EngineProfile> engines, std::uint64_t seed,
                                  SchedulerServices services);

}  // namespace vantorelle
