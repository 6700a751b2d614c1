#include "execution/execute_tournament.hpp"

#include <fmt/format.h>

#include <string_view>
#include <system_error>
#include <thread>

#include "config/kibitzer.hpp"
#include "config/openings_config.hpp"
#include "config/output_keys.hpp"
#include "console.hpp"
#include "events/result_events.hpp"
#include "execution/engines_below_normal.hpp"
#include "live/console_progress.hpp"
#include "live/ctrl_c.hpp"
#include "live/jsonl_mirror.hpp"
#include "live/kibitzers.hpp"
#include "live/live_pgn.hpp"
#include "live/stop_lines.hpp"
#include "log/event_sink.hpp"
#include "log/event_store.hpp"
#include "platform/path_text.hpp"
#include "runner/carried_totals.hpp"
#include "runner/engine_transcript.hpp"
#include "runner/run_loop.hpp"
#include "runner/run_startup.hpp"
#include "scheduler/suite_source.hpp"

namespace vantorelle {
namespace {

// The closing line names the run's files alike: as absolute paths, the form the output files were
// placed in when the run began, whichever directory a resume is started from, without "." or ".."
// steps. A path that cannot be made absolute is shown as written.
std::string closing_path_text(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return path_display(ec ? path : absolute.lexically_normal());
}

ConsoleSettings console_settings(const TournamentConfig& config, const std::filesystem::path& dir) {
  ConsoleSettings settings;
  if (config.output.pgn) settings.pgn = closing_path_text(*config.output.pgn);
  settings.log = closing_path_text(dir / kEventLogFileName);
  if (config.sprt)
    settings.sprt = SprtBounds{config.sprt->elo0, config.sprt->elo1, config.sprt->model};
  settings.rating_interval = effective<&OutputConfig::rating_interval>(config.output);
  settings.quiet = config.output.quiet;
  settings.crash_losses_recorded = effective_pgn_crashes(config);
  settings.opening_positions = config.openings && openings_are_positions(*config.openings);
  settings.knockout = config.format == FormatKind::Knockout;
  return settings;
}

// The consumer threads in the order they are waited for. They end once the run's bus is
// released, so the tournament must be gone before this is destroyed.
struct Consumers {
  std::jthread console;
  std::jthread mirror;
  std::jthread live_pgn;
  std::jthread kibitzer;
  std::shared_ptr<KibitzerCancel> kibitzer_cancel = std::make_shared<KibitzerCancel>();

  // A kibitzer still searching when the run is over is told to stop and waited for a short grace
  // at most, so the end of the run never waits long for an analysis nobody will see.
  void join_in_order() {
    kibitzer_cancel->cancel();
    for (std::jthread* thread : {&console, &mirror, &live_pgn, &kibitzer}) {
      if (thread->joinable()) thread->join();
    }
  }
};

void warn_unless_installed(const platform::IoResult<void>& installed) {
  if (!installed) {
    print_err(fmt::format("warning: could not install Ctrl-C handler: {}\n",
                          installed.error().system_text()));
  }
}

// The console starts from the runner's own totals of the games a resumed run takes from its log,
// and counts them into its closing figures; a log the runner cannot record fails the run itself,
// with the runner's words.
ConsoleTally console_seed(const Tournament& tournament, const ConsoleSettings& settings) {
  ConsoleTally tally;
  if (tournament.finished_games.empty()) return tally;
  for (const auto& [number, game] : tournament.finished_games) {
    tally.count_closing(game.result, game.plies, game.opening_plies,
                        settings.crash_losses_recorded);
    if (game.time_loss && game.result.loser_at_fault) {
      const bool white = *game.result.loser_at_fault == Color::White;
      tally.earlier_time_losses.push_back(TimeLoss{white ? game.white : game.black, *game.time_loss});
    }
  }
  auto totals = carried_totals(tournament);
  if (!totals || totals->rows.size() != 2) return tally;
  tally.participants = participant_names(tournament);
  const StandingRow& first = totals->rows[0];
  tally.match.wins = first.wins;
  tally.match.losses = first.losses;
  tally.match.draws = first.draws;
  tally.match.forfeits = first.forfeits;
  tally.match.armageddon_draws = first.armageddon_draws;
  tally.match.pentanomial = totals->pentanomial.counts;
  if (totals->sprt) {
    tally.match.sprt = SprtFigures{totals->sprt->llr, totals->sprt->lower, totals->sprt->upper};
  }
  return tally;
}

AppResult<std::jthread> start_thread(auto&& body, auto&&... args) {
  try {
    return std::jthread(std::forward<decltype(body)>(body), std::forward<decltype(args)>(args)...);
  } catch (const std::system_error& e) {
    return std::unexpected(AppError::from_core(CoreError::from_error_code(e.code())));
  }
}

}  // namespace

RunControl listen_for_operator() {
  RunControl control = new_run_control();
  warn_unless_installed(install_ctrl_c_handler(control));
  return control;
}

std::shared_ptr<SuccessiveRunsStop> listen_for_operator_between_runs() {
  auto runs = std::make_shared<SuccessiveRunsStop>();
  warn_unless_installed(install_ctrl_c_handler(runs));
  return runs;
}

AppResult<TournamentOutcome> execute_tournament_to_outcome(
    TournamentConfig config, CarriedOver carried, const std::filesystem::path& dir,
    [[maybe_unused]] const OutputLock& lock, RunControl listened,
    std::optional<HardwareProfile> hardware, std::string_view slow_start_option,
    std::string_view slow_start_advice) {
  ConsoleSettings settings = console_settings(config, dir);
  settings.slow_start_option = slow_start_option;
  settings.slow_start_advice = slow_start_advice;
  // A new tournament asks the engine for openings of its own; a continued one plays those made
  // for it before.
  if (!carried.record_starts) remove_kept_engine_openings(dir);
  // No kibitzer runs without a live PGN, but a bad entry fails the run all the same.
  auto kibitzers = resolve_kibitzers(config);
  if (!kibitzers) {
    return std::unexpected(
        AppError::from_core(kibitzers.error()).with_context("resolving kibitzers"));
  }
  // Declared before the tournament, so that on every way out the tournament (and with it the bus)
  // goes first and the consumers can end.
  Consumers consumers;
  std::optional<Tournament> tournament;
  {
    auto prepared = prepare_tournament(std::move(config), std::move(carried), std::move(listened));
    if (!prepared) {
      return std::unexpected(
          AppError::from_core(prepared.error()).with_context("configuring tournament"));
    }
    tournament.emplace(std::move(*prepared));
    tournament->hardware = std::move(hardware);
  }
  warn_of_engines_below_normal(tournament->participants);
  settings.below_normal_engines =
      engines_below_normal(tournament->participants, current_run_placement());
  EventBus& bus = *tournament->bus;
  // Bounded like the mirror and the live PGN, which lose nothing: the console never waits for the
  // reader of its lines while the games go on, so it keeps up.
  auto console_tally = std::make_shared<ConsoleTally>();
  auto console =
      start_thread(console_progress_thread, bus.subscribe_events(), settings,
                   program_console_streams(), console_seed(*tournament, settings), console_tally);
  if (!console) return std::unexpected(std::move(console.error()));
  consumers.console = std::move(*console);
  if (const auto& path = tournament->config.output.jsonl) {
    // The mirror's one warning must not wait for a reader either: it is said while play goes on.
    auto mirror = start_jsonl_mirror(bus.subscribe_events(), *path, dir / kEventLogFileName,
                                     [](std::string_view text) { print_err_or_skip(text); });
    if (!mirror) return std::unexpected(std::move(mirror.error()));
    consumers.mirror = std::move(*mirror);
  }
  if (const auto& path = tournament->config.output.live_pgn) {
    auto board = std::make_shared<KibitzerBoard>();
    if (!kibitzers->empty()) {
      // Unbounded: a kibitzer reads nothing while it searches, for as long as its limit lets it,
      // and a full queue would hold every game (and a Ctrl-C) until the search ends. It skips to
      // the newest position when it reads again, so its queue empties at each search.
      auto transcripts = kibitzer_transcript_paths(tournament->config.output, *kibitzers);
      auto kibitzer = start_thread(kibitzer_thread, bus.subscribe_unbounded_events(),
                                   std::move(*kibitzers), std::move(transcripts), board,
                                   consumers.kibitzer_cancel, program_console_streams().err);
      if (!kibitzer) return std::unexpected(std::move(kibitzer.error()));
      consumers.kibitzer = std::move(*kibitzer);
    }
    auto live = start_thread(live_pgn_thread, bus.subscribe_events(), *path,
                             tournament_name(tournament->config),
                             std::shared_ptr<const KibitzerBoard>(board));
    if (!live) return std::unexpected(std::move(live.error()));
    consumers.live_pgn = std::move(*live);
  }

  auto store =
      attach_event_store(tournament->bus, dir, std::make_shared<RunControl>(tournament->control));
  if (!store) {
    return std::unexpected(AppError::from_core(store.error()).with_context("opening event log"));
  }
  auto outcome = run_tournament(std::move(*tournament));
  tournament.reset();
  consumers.join_in_order();
  auto health = store->join_event_log_writer();
  if (auto failure = persistence_failure(*health)) {
    return std::unexpected(AppError(format_persistence_failure(*failure)));
  }
  if (!outcome) return std::unexpected(AppError::from_core(outcome.error()));
  if (outcome->start_failure) {
    // The console said why the engine did not start; the run says how far it got and how to go on.
    print_out(tournament_closing_line(settings, outcome->stop_cause, outcome->games,
                                      outcome->planned_games, console_tally->pgn_games != 0));
    print_stop_cause(outcome->stop_cause);
    // A run that played nothing may also start over with a corrected specification: `run` takes
    // such a directory over.
    print_err(
        fmt::format("once '{}' starts, continue the tournament with: vantorelle resume {}{}\n",
                    outcome->start_failure->engine, path_display(dir),
                    outcome->games == 0 ? "; as no game was played, a corrected "
                                          "specification may also be run again in its place"
                                        : ""));
    return std::move(*outcome);
  }
  if (outcome->stop_cause != kOperatorStopCause) remove_kept_engine_openings(dir);
  // The closing line said that a paused run is paused; it is told how to continue.
  print_stop_lines(outcome->stop_cause, "tournament",
                   fmt::format("vantorelle resume {}", path_display(dir)));
  return std::move(*outcome);
}

}  // namespace vantorelle
