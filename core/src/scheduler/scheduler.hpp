// Scheduler: the schedule of one tournament, for all eight formats.
//
// Built once per run from the configuration, the validated participants and the run's seed, it
// is asked for one batch of games after another, each time with the results of the batch before.
// It answers with a batch (possibly empty) or with no batch at all; only the absence of a batch
// ends the schedule. Byes it awards wait in it until the runner takes them after each batch.
//
// The schedule is a pure function of the configuration, the seed and the results fed back, in
// order: a resumed run replays the logged results and receives the same games again. The
// scheduler is single-threaded and holds no locks; only the thread that built it calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/tournament_config.hpp"
#include "error.hpp"
#include "openings/opening.hpp"
#include "scheduler/bye_record.hpp"
#include "scheduler/dutch_records.hpp"
#include "scheduler/game_job.hpp"
#include "scheduler/knockout_bracket.hpp"
#include "scheduler/opening_plan.hpp"
#include "scheduler/suite_source.hpp"

namespace vantorelle {

// Pairs one FIDE Dutch round from the players' records as they stand; the configuration carries
// the backend's own settings.
using DutchRoundPairer = std::function<Result<DutchRoundOutput>(const TournamentConfig& config,
                                                                const DutchRoundInput& input)>;

// The pairer of the configured `dutch-backend`: the built-in preview pairer or bbpPairings.
DutchRoundPairer configured_dutch_pairer();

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

  const TournamentConfig& config() const { return config_; }
  // Display names; a participant's index is its position here.
  const std::vector<std::string>& participants() const { return participants_; }
  std::size_t participant_count() const { return participants_.size(); }
  // Games per encounter, rounds and seeds as scheduled (a configured 0 counts as 1).
  std::uint32_t games() const { return games_; }
  std::uint32_t rounds() const { return rounds_; }
  std::uint32_t seeds() const { return seeds_; }
  // The number of openings in the plan; nothing without one.
  std::optional<std::size_t> opening_count() const;
  // The FIDE Dutch records; empty unless the tournament is paired by FIDE Dutch.
  const std::vector<DutchPlayer>& dutch_players() const { return dutch_players_; }

 private:
  friend Result<Scheduler> build_scheduler(const TournamentConfig& config,
                                           std::span<const EngineProfile> engines,
                                           std::uint64_t seed, SchedulerServices services);
  Scheduler() = default;

  // Two participants meeting in a round: `games` games, `first` White in the first of them
  // (unless `reverse`). An armageddon encounter is its one game.
  struct Encounter {
    std::uint32_t round = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t games = 0;
    JobKind kind = JobKind::Regular;
  };

  // Where a format whose schedule is known in advance stands in its nested loops.
  struct FixedCursor {
    std::uint64_t round = 1;  // match, gauntlet and pyramid round; round-robin cycle
    std::uint32_t leg = 0;    // round robin
    std::uint64_t outer = 0;  // round-robin circle, gauntlet seed, pyramid later participant - 1
    std::uint64_t inner = 0;  // round-robin table, gauntlet pool participant - seeds, pyramid
                              // earlier participant
    std::uint32_t rounds_begun = 0;      // round robin: rounds numbered across cycles and legs
    std::vector<std::uint64_t> order{};  // round robin: the slots of the circle; empty between legs
  };

  bool uses_dutch() const;
  Result<void> check_results(std::span<const RoundResult> results) const;
  void count_results(std::span<const RoundResult> results);

  // Openings and encounters.
  Result<Opening> next_suite_opening();
  Result<void> take_opening(std::uint32_t round);
  // Games [first, end) of an encounter of `games` games.
  Result<void> push_encounter_games(std::uint32_t round, std::uint64_t a, std::uint64_t b,
                                    std::uint64_t games, JobKind kind, Batch& batch,
                                    std::uint64_t first, std::uint64_t end);
  // A job with the next game and pair numbers already counted; the first to take an opening
  // after the suite wrapped carries the suite's size.
  GameJob job_from_current_opening(std::uint64_t white, std::uint64_t black, std::uint32_t round,
                                   JobKind kind);

  // Batches: the games of the stage in progress (the whole schedule of a format known in advance,
  // a Swiss round, a knockout round or tie-break stage), encounter after encounter, up to the
  // batch limit. An encounter may end in a later batch than it began.
  Result<Batch> fill_batch();
  // Whether every game of the stage has been handed out.
  bool stage_scheduled() const { return !open_encounter_; }
  void begin_stage(std::vector<Encounter> encounters);
  std::optional<Encounter> next_encounter();

  // Formats whose schedule is known in advance: match, round robin, gauntlet and pyramid.
  Result<std::optional<Batch>> fixed_schedule_batch();
  std::optional<Encounter> next_match_encounter();
  std::optional<Encounter> next_round_robin_encounter();
  std::optional<Encounter> next_gauntlet_encounter();
  std::optional<Encounter> next_pyramid_encounter();
  Result<std::optional<Batch>> scheduled_batch();
  Result<void> read_pairings_file();
  Result<std::uint64_t> resolve_pairings_file_engine(std::string_view field,
                                                     const std::filesystem::path& path,
                                                     std::size_t line_index) const;
  // A game line as a job; with `check_only`, checked alone: no opening taken from the suite's
  // order and no game numbered.
  Result<std::optional<GameJob>> pairings_file_job(std::string_view line,
                                                   const std::filesystem::path& path,
                                                   std::size_t line_index, bool check_only);
  Result<Opening> pairings_file_opening(std::span<const std::string_view> fields,
                                        const std::filesystem::path& path, std::size_t line_index,
                                        bool check_only);

  // Knockout.
  Result<std::optional<Batch>> knockout_batch(std::span<const RoundResult> results);
  void begin_knockout_stage(std::span<const ParticipantPair> pairs);

  // Swiss.
  Result<std::optional<Batch>> swiss_batch();
  Result<void> legacy_swiss_round(std::uint32_t round);
  Result<void> award_legacy_bye(std::vector<std::uint64_t>& ranking, std::uint32_t round);
  Result<void> dutch_swiss_round(std::uint32_t round);
  Result<void> record_dutch_results(std::span<const RoundResult> results);
  Result<std::size_t> dutch_player_index(const std::string& id) const;
  struct DutchSeating {
    std::optional<std::uint64_t> bye{};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> boards{};  // (White, Black)
  };
  Result<DutchSeating> seat_dutch_round(const DutchRoundOutput& output) const;
  void record_dutch_bye(std::size_t index, std::uint32_t round);
  void award_bye(std::uint64_t participant, std::uint32_t round);

  TournamentConfig config_{};
  std::vector<std::string> participants_{};
  std::uint32_t games_ = 1;
  std::uint32_t rounds_ = 1;
  std::uint32_t seeds_ = 1;
  AdvancePolicy advance_policy_ = AdvancePolicy::Default;
  std::unique_ptr<OpeningSource> suite_{};
  SharedOpening current_opening_{};
  std::uint64_t wrapped_suite_ = 0;  // for the next job made from the current opening
  std::optional<std::uint32_t> opening_round_{};
  std::vector<double> scores_{};
  std::vector<bool> had_bye_or_forfeit_win_{};
  std::vector<std::int64_t> colour_balance_{};  // White games minus Black games scheduled
  std::set<ParticipantPair> played_pairs_{};
  std::vector<ByeRecord> pending_byes_{};
  std::vector<DutchPlayer> dutch_players_{};
  DutchRoundPairer pair_dutch_round_{};
  std::uint64_t game_counter_ = 0;
  std::uint64_t pair_counter_ = 0;
  std::uint32_t swiss_round_ = 0;
  std::uint64_t max_batch_games_ = kMaxBatchGames;
  FixedCursor cursor_{};
  std::vector<Encounter> stage_{};             // Swiss and knockout: the encounters of the stage
  std::size_t stage_next_ = 0;                 // the first of them not yet opened
  std::optional<Encounter> open_encounter_{};  // the next encounter with games to hand out
  std::uint64_t open_games_done_ = 0;          // its games handed out already
  KnockoutBracket knockout_{};
  bool pairings_read_ = false;
  std::string pairings_text_{};      // the pairings file, until its last game is handed out
  std::size_t pairings_offset_ = 0;  // where its next line starts
  std::size_t pairings_line_ = 0;    // and that line's index
  bool finished_ = false;
};

// The scheduler for a validated configuration and its participants in configuration order. Fails
// with the opening plan's error (the plan is built here), or when `genfens` has no engine to ask.
Result<Scheduler> build_scheduler(const TournamentConfig& config,
                                  std::span<const EngineProfile> engines, std::uint64_t seed,
                                  SchedulerServices services);

}  // namespace vantorelle
