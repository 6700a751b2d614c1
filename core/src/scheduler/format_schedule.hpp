// FormatSchedule: who meets whom, and when, in one tournament format.
//
// The scheduler asks its format for one stage after another (the whole schedule of a format known
// in advance, a Swiss round, a knockout round or tie-break stage) and for the pairings of the stage
// in progress one at a time, as its batches need them. It turns them into games: openings,
// colours within an encounter, game and pair numbers, byes and batching are its own. A format
// sees the results fed back and the tally of scores and colours, never the games themselves.
//
// Like the scheduler, a format schedule is a pure function of what it was built from and the
// results fed back, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "config/tournament_config.hpp"
#include "error.hpp"
#include "scheduler/decided_encounter.hpp"
#include "scheduler/dutch_records.hpp"
#include "scheduler/game_job.hpp"

namespace vantorelle {

// Two participants meeting in a round: `games` games, `first` White in the first of them (unless
// `reverse`). An armageddon encounter is its one game. An encounter played in parts hands out its
// games from `first_game` on, the earlier ones having come with an earlier stage.
struct Encounter {
  std::uint32_t round = 0;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t games = 0;
  JobKind kind = JobKind::Regular;
  std::uint64_t first_game = 0;
};

// One game placed by hand: colours as given, and the opening at `opening_number` in the suite's
// loaded order, or the suite's next one without a number.
struct PlacedGame {
  std::uint32_t round = 0;
  std::uint64_t white = 0;
  std::uint64_t black = 0;
  std::optional<std::uint64_t> opening_number{};
};

using Pairing = std::variant<Encounter, PlacedGame>;

// What the scheduler has counted so far, by participant index.
struct Tally {
  std::vector<double> scores{};  // of the results fed back and the byes awarded
  std::vector<bool> had_bye_or_forfeit_win{};
  std::vector<std::int64_t> colour_balance{};  // White games minus Black games handed out
};

// A stage as it begins: the participant who sits it out with a bye, if any, in `round`.
struct StageStart {
  std::optional<std::uint64_t> bye{};
  std::uint32_t round = 0;
};

// The counts every format schedules by; a configured 0 counts as 1.
struct ScheduleShape {
  std::size_t participants = 0;
  std::uint32_t games = 1;
  std::uint32_t rounds = 1;
  std::uint32_t seeds = 1;
};

class FormatSchedule {
 public:
  virtual ~FormatSchedule() = default;

  // The results of the batch before, before the scheduler checks and counts them; a format that
  // keeps records of its own refuses what it cannot record.
  virtual Result<void> take_results(std::span<const RoundResult> results);

  // Begins the next stage, once every pairing of the stage before has been handed out and the
  // results of its games fed back; nothing once the schedule is over.
  virtual Result<std::optional<StageStart>> begin_stage(const Tally& tally) = 0;

  // The next pairing of the stage in progress; nothing once all of them have been handed out.
  virtual Result<std::optional<Pairing>> next_pairing() = 0;

  // The FIDE Dutch records; empty unless the format pairs by FIDE Dutch.
  virtual const std::vector<DutchPlayer>& dutch_players() const;

  // The knockout encounters decided so far, in the order they were decided (round by round);
  // empty for a format that is not a knockout. An encounter is decided when the stage after its
  // last game begins, or the schedule is found to be over.
  virtual const std::vector<DecidedEncounter>& decided_encounters() const;

  // What gave way in pairing the stages begun since the last call, one line each, oldest first.
  virtual std::vector<std::string> take_warnings() { return {}; }
};

// Pairs one FIDE Dutch round from the players' records as they stand; the configuration carries
// the backend's own settings.
using DutchRoundPairer = std::function<Result<DutchRoundOutput>(const TournamentConfig& config,
                                                                const DutchRoundInput& input)>;

// The pairer of the configured `dutch-backend`: the built-in preview pairer or bbpPairings.
DutchRoundPairer configured_dutch_pairer();

// One schedule per format family. Refusals of a field the format cannot play come with the first
// stage, not when the schedule is made.
std::unique_ptr<FormatSchedule> match_schedule(const TournamentConfig& config,
                                               const ScheduleShape& shape);
std::unique_ptr<FormatSchedule> round_robin_schedule(const TournamentConfig& config,
                                                     const ScheduleShape& shape);
std::unique_ptr<FormatSchedule> gauntlet_schedule(const TournamentConfig& config,
                                                  const ScheduleShape& shape);
std::unique_ptr<FormatSchedule> pyramid_schedule(const TournamentConfig& config,
                                                 const ScheduleShape& shape);
std::unique_ptr<FormatSchedule> legacy_swiss_schedule(const ScheduleShape& shape);
// `participants` are the display names, which become the players' ids.
std::unique_ptr<FormatSchedule> dutch_swiss_schedule(const TournamentConfig& config,
                                                     const ScheduleShape& shape,
                                                     std::span<const std::string> participants,
                                                     DutchRoundPairer pairer);
std::unique_ptr<FormatSchedule> knockout_schedule(const ScheduleShape& shape);
// The knockout of `pairing-rule = "cutechess"`: a bracket of slots, unseeded participants placed
// at random by `seed`, level encounters extended.
std::unique_ptr<FormatSchedule> slot_knockout_schedule(const TournamentConfig& config,
                                                       const ScheduleShape& shape,
                                                       std::uint64_t seed);
// The pairings file is read with the first stage; with `has_suite` its opening numbers are
// checked, else ignored.
std::unique_ptr<FormatSchedule> pairings_file_schedule(std::optional<std::filesystem::path> path,
                                                       std::span<const std::string> participants,
                                                       bool has_suite);

}  // namespace vantorelle
