/*
 * Plays a tournament with no console, from one of two entry paths, and returns the outcome. A
 * fresh run checks the preflight gate, locks the output directory, records config.toml and
 * prepares the directory. A resumed run replays the existing log and carries its state over. Both
 * paths end in play_logged, which attaches only the event store, runs the games and checks the log
 * writer before handing back the outcome.
 */
#include "execution/headless_run.hpp"

#include <optional>

#include "config/validation.hpp"
#include "execution/engines_below_normal.hpp"
#include "execution/resume_replay.hpp"
#include "log/event_store.hpp"
#include "log/output_dir.hpp"
#include "preflight/preflight_output.hpp"
#include "preflight_text.hpp"
#include "runner/run_loop.hpp"
#include "runner/tournament.hpp"
#include "scheduler/suite_source.hpp"

namespace vantorelle {
namespace {

// Runs the prepared tournament with the event log of `dir` attached.
AppResult<TournamentOutcome> play_logged(Result<Tournament> tournament,
                                         const std::filesystem::path& dir) {
  // A tournament that could not be configured returns here, before any event store is attached or
  // directory file is touched.
  if (!tournament) {
    return std::unexpected(
        AppError::from_core(tournament.error()).with_context("configuring tournament"));
  }
  warn_of_engines_below_normal(tournament->participants);
  // The store gets its own shared copy of the run control, and the tournament keeps the original
  // it is later moved with.
  auto store =
      attach_event_store(tournament->bus, dir, std::make_shared<RunControl>(tournament->control));
  if (!store) return std::unexpected(AppError::from_core(store.error()));
  auto outcome = run_tournament(std::move(*tournament));
  if (!outcome) return std::unexpected(AppError::from_core(outcome.error()));
  // No one is there to resume it: an engine that cannot start fails the run.
  if (outcome->start_failure) {
    return std::unexpected(AppError::from_core(outcome->start_failure->error));
  }
  // Joining waits for the log writer to finish. Its health is checked only after the games, so a
  // storage failure discards an outcome that was fully played.
  auto health = store->join_event_log_writer();
  if (auto failure = persistence_failure(*health)) {
    return std::unexpected(AppError(format_persistence_failure(*failure)));
  }
  // Generated openings are kept only for a tournament that may be resumed.
  if (outcome->stop_cause != kOperatorStopCause) remove_kept_engine_openings(dir);
  return std::move(*outcome);
}

}  // namespace

AppResult<TournamentOutcome> run_tournament_in_dir(TournamentConfig config,
                                                   UnfinishedLog unfinished,
                                                   const ClaimedDirStep& on_claimed,
                                                   const PreflightWarningWording& word,
                                                   RunControl control) {
  // The preflight runs before the lock, so a blocked configuration never claims or alters the
  // output directory.
  auto gate = preflight_or_fail(config);
  if (!gate) return std::unexpected(std::move(gate.error()));
  print_preflight_warnings(gate->warnings, word);
  auto lock = lock_output_dir(run_directory_of(config.output));
  if (!lock) return std::unexpected(AppError::from_core(lock.error()));
  return run_tournament_in_locked_dir(std::move(config), unfinished, *lock, on_claimed,
                                      std::move(control));
}

AppResult<TournamentOutcome> run_tournament_in_locked_dir(TournamentConfig config,
                                                          UnfinishedLog unfinished,
                                                          [[maybe_unused]] const OutputLock& lock,
                                                          const ClaimedDirStep& on_claimed,
                                                          RunControl control) {
  const std::filesystem::path dir = run_directory_of(config.output);
  // record_config_toml calls this lambda after the specification is staged and synced and before
  // it is renamed to config.toml. A failure in preparation or in on_claimed therefore leaves
  // config.toml as it was.
  auto recorded = record_config_toml(config, dir, [&]() -> AppResult<void> {
    auto prepared = prepare_output_dir(dir, config.output.keep_logs, unfinished);
    if (!prepared) return std::unexpected(AppError::from_core(prepared.error()));
    if (on_claimed) return on_claimed(dir);
    return {};
  });
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  // A new tournament asks the engine for openings of its own.
  remove_kept_engine_openings(dir);
  return play_logged(prepare_tournament(std::move(config), CarriedOver{}, std::move(control)), dir);
}

AppResult<TournamentOutcome> resume_tournament_in_locked_dir(
    TournamentConfig config, [[maybe_unused]] const OutputLock& lock, RunControl control) {
  const std::filesystem::path dir = run_directory_of(config.output);
  // No FreshStartGate is passed, so a log without records is emptied and the tournament played
  // from its start with nothing asked first.
  auto resumption = resume_from_log(config, dir, dir / "config.toml");
  if (!resumption) return std::unexpected(std::move(resumption.error()));
  return play_logged(
      prepare_tournament(std::move(config), std::move(resumption->carried), std::move(control)),
      dir);
}

}  // namespace vantorelle
