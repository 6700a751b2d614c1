#include "preflight/preflight_schedule.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>

#include "config/openings_config.hpp"
#include "openings/suite.hpp"
#include "platform/path_text.hpp"
#include "scheduler/planned_games.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kFixResource = "Fix the resource path or contents and validate again.";

// The pairings file is read and checked by the first batch; its games, in as many batches as it
// takes, are the whole schedule.
void check_pairings_file(PreflightReport& report, Scheduler& scheduler) {
  std::optional<std::uint64_t> games;
  for (;;) {
    auto batch = scheduler.next_batch({});
    if (!batch) {
      // A file that cannot be read at all needs a different path, not a different line.
      const bool unreadable = batch.error().kind() == CoreError::Kind::Io;
      push_preflight_error(
          report, "pairings.invalid", "pairings-file", batch.error().display(),
          unreadable ? kFixResource : "Correct the referenced line and validate again.");
      return;
    }
    if (!*batch) break;
    games = games.value_or(0) + (*batch)->size();
  }
  if (!games) {
    push_preflight_error(report, "pairings.empty", "pairings-file",
                         "the scheduled pairing source produced no games",
                         "Add at least one valid pairing.");
  } else {
    report.planned_games = games;
  }
}

// The suite starts at its last opening when `start` lies beyond it.
void warn_start_beyond_openings(PreflightReport& report, const OpeningsConfig& openings,
                                std::size_t count) {
  if (count == 0 || openings.start <= count) return;
  push_preflight_warning(
      report, "openings.start_beyond_suite", "openings.start",
      fmt::format("`start = {}` lies beyond the {} opening(s) of '{}': the games begin with the "
                  "last of them, opening {}",
                  openings.start, count, path_display(*openings.file), count),
      fmt::format("Write `start` from 1 to {}.", count));
}

// The fullmove number of the position an opening leaves: its FEN's (the standard start's 1, White
// to move) moved on by its moves. A FEN that does not read counts as the standard start; the
// scheduler refuses it anyway.
std::uint64_t fullmove_after(const Opening& opening) {
  std::uint64_t fullmove = 1;
  bool black_to_move = false;
  if (opening.setup_fen) {
    std::istringstream fields(*opening.setup_fen);
    std::string placement, side, castling, en_passant, halfmove, number;
    fields >> placement >> side >> castling >> en_passant >> halfmove >> number;
    black_to_move = side == "b";
    std::uint64_t read = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), read);
    if (ec == std::errc{} && end == number.data() + number.size() && read > 0) fullmove = read;
  }
  return fullmove + (opening.moves.size() + (black_to_move ? 1 : 0)) / 2;
}

// The least `maxmoves` at which the engines of a game from `opening` move at all, as `count`
// measures the game's length; nothing when an engine always moves first.
std::optional<std::uint64_t> least_maxmoves_to_move(const Opening& opening, MaxMovesCount count) {
  switch (count) {
    case MaxMovesCount::FullmoveNumber:
      return fullmove_after(opening);
    case MaxMovesCount::GamePlies:
      return opening.moves.size() / 2 + 1;
    case MaxMovesCount::EnginePlies:
    case MaxMovesCount::Cutechess:
      break;
  }
  return std::nullopt;
}

// A game whose opening already reaches `maxmoves` is drawn by its length before either engine
// moves.
void warn_openings_past_maxmoves(PreflightReport& report, const TournamentConfig& config) {
  if (!config.maxmoves || !config.openings || !config.openings->file) return;
  auto list = load_opening_list(*config.openings, config.seed.value_or(0), config.variant);
  if (!list) return;  // said by the scheduler's check
  std::size_t reaching = 0;
  std::uint64_t least = 0;
  for (std::size_t i = 0; i < (*list)->size(); ++i) {
    auto opening = (*list)->at(i);
    if (!opening) return;
    const auto needed = least_maxmoves_to_move(
        **opening, config.maxmoves_count.value_or(MaxMovesCount::FullmoveNumber));
    if (!needed) return;
    if (*needed <= *config.maxmoves) continue;
    ++reaching;
    least = std::max(least, *needed);
  }
  if (reaching == 0) return;
  push_preflight_warning(
      report, "openings.past_maxmoves", "maxmoves",
      fmt::format("{} of the {} openings of '{}' reach `maxmoves = {}`: their games are drawn by "
                  "their length before either engine moves",
                  reaching, (*list)->size(), path_display(*config.openings->file),
                  *config.maxmoves),
      fmt::format("Set `maxmoves` well above {}, the least that lets the engines of every game "
                  "move, or {}.",
                  least, openings_past_maxmoves_remedy(openings_are_positions(*config.openings))));
}

}  // namespace

std::optional<std::uint64_t> planned_games_by_formula(const TournamentConfig& config,
                                                      std::uint64_t engines) {
  auto at_least_one = [](std::uint32_t value) { return std::uint64_t{value == 0 ? 1u : value}; };
  return planned_game_count(config, engines, at_least_one(config.rounds),
                            at_least_one(config.games), at_least_one(config.seeds));
}

std::optional<std::uint64_t> planned_games_by_scheduler(const Scheduler& scheduler) {
  return planned_game_count(scheduler.config(), scheduler.participant_count(), scheduler.rounds(),
                            scheduler.games(), scheduler.seeds());
}

void check_schedule(PreflightReport& report, const TournamentConfig& config,
                    std::span<const EngineProfile> engines) {
  if (config.openings && config.openings->genfens) {
    report.planned_games = planned_games_by_formula(config, engines.size());
    push_preflight_warning(report, "openings.generation_at_start", "openings.genfens",
                           "genfens launches the first engine only after preflight commits the run",
                           "Probe the first engine beforehand if generation support is uncertain.");
    return;
  }
  // Building reads nothing but the openings; the pairings file is read by the first batch.
  auto scheduler = build_scheduler(config, engines, config.seed.value_or(0), SchedulerServices{});
  if (!scheduler) {
    push_preflight_error(report, "openings.invalid", "openings", scheduler.error().display(),
                         kFixResource);
    return;
  }
  report.planned_games = planned_games_by_scheduler(*scheduler);
  report.opening_summary.count = scheduler->opening_count();
  if (config.format == FormatKind::Scheduled) check_pairings_file(report, *scheduler);
  if (config.openings && config.openings->file) {
    const std::size_t count = report.opening_summary.count.value_or(0);
    report.resource_checks.push_back(passed_check("openings", *config.openings->file,
                                                  fmt::format("loaded {} opening(s)", count)));
    warn_start_beyond_openings(report, *config.openings, count);
    warn_openings_past_maxmoves(report, config);
  }
}

}  // namespace vantorelle
