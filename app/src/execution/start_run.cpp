/*
 * Starts a tournament from its specification. run_prepared gates the config through the preflight,
 * locks the run directory, makes output paths absolute, and hands record_config_toml a step that
 * prepares the directory and reports what it archived or pruned; then it plays the tournament. The
 * lock is taken before config.toml is touched and is passed on to the execution. run_command
 * passes the caller's handling of an unfinished log and drops the outcome. run_command_to_outcome
 * passes UnfinishedLog::Refuse, along with the line's own wording for refusals, warnings and slow
 * starts.
 */
#include "execution/start_run.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "console.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/run_directory.hpp"
#include "log/output_dir.hpp"
#include "log/output_lock.hpp"
#include "platform/path_text.hpp"
#include "preflight/preflight_output.hpp"
#include "preflight_text.hpp"

namespace vantorelle {
namespace {

// Archived logs beyond this many bytes earn a warning that suggests keep-logs or prune.
constexpr uint64_t kArchiveWarningBytes = 268'435'456;

// Only an unfinished log comes with the ways forward; any other failure is a file-system error
// that names its path.
AppError preparation_error(const CoreError& error, const std::filesystem::path& dir,
                           std::string_view start_over) {
  // Only a Config-kind core error gets the resume and start-over advice appended under its own
  // text; every other kind is converted unchanged.
  if (error.kind() != CoreError::Kind::Config) return AppError::from_core(error);
  return AppError(
      fmt::format("{}\n  resume it:      vantorelle resume {}\n"
                  "  or start over:  {}\n"
                  "  or choose another output directory",
                  error.display(), path_display(dir), start_over));
}

// Progress goes to stdout and the size warning to stderr. The warning shows decimal gigabytes, so
// exactly 268,435,456 bytes prints as "0.3 GB".
void report_preparation(const OutputPreparation& prepared, const std::filesystem::path& dir) {
  if (prepared.unplayed) {
    print_out(fmt::format(
        "The previous run in {} ended before any game was played; starting again with this "
        "specification\n",
        path_display(dir)));
  }
  if (prepared.archived) {
    print_out(
        fmt::format("Archived the previous event log to {}\n", path_display(*prepared.archived)));
  }
  for (const auto& pruned : prepared.pruned) {
    print_out(fmt::format("Pruned old log {}\n", path_display(pruned)));
  }
  if (prepared.archive_bytes >= kArchiveWarningBytes) {
    print_err(fmt::format(
        "warning: {} holds {:.1f} GB of archived event logs — set `output.keep-logs = N` or run "
        "`vantorelle prune {}`\n",
        path_display(dir), static_cast<double>(prepared.archive_bytes) / 1e9, path_display(dir)));
  }
}

// Output files are placed once, when the tournament is first run: a resume started from another
// directory must write to the same files. A path that cannot be made absolute stays as written.
void anchor_output_paths(OutputConfig& output) {
  // The loop walks pointers so that one body can rewrite each optional in place.
  for (std::optional<std::filesystem::path>* path :
       {&output.pgn, &output.epd, &output.jsonl, &output.live_pgn}) {
    // Unset paths and paths that are already absolute are skipped. std::filesystem::absolute
    // resolves the rest against the current working directory.
    if (!*path || (*path)->is_absolute()) continue;
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(**path, ec);
    if (!ec) *path = std::move(absolute);
  }
}

AppResult<TournamentOutcome> run_prepared(TournamentConfig config, RunControl listened,
                                          UnfinishedLog unfinished, std::string_view start_over,
                                          const PreflightRefusal& refuse = {},
                                          const PreflightWarningWording& word = {},
                                          std::string_view slow_start_option = kSlowStartKey,
                                          std::string_view slow_start_advice = {}) {
  auto gate = preflight_or_fail(config, refuse);
  if (!gate) return std::unexpected(std::move(gate.error()));
  print_preflight_warnings(gate->warnings, word);
  const std::filesystem::path dir = run_directory_of(config.output);
  auto lock = lock_output_dir(dir);
  if (!lock) return std::unexpected(AppError::from_core(lock.error()));
  anchor_output_paths(config.output);
  // This lambda is the `prepare` step, which record_config_toml runs after the staged config is
  // durable. report_preparation prints only after preparation succeeded, and a preparation failure
  // is reworded by preparation_error before record_config_toml removes the staged file.
  auto recorded = record_config_toml(config, dir, [&]() -> AppResult<void> {
    auto prepared = prepare_output_dir(dir, config.output.keep_logs, unfinished);
    if (!prepared) return std::unexpected(preparation_error(prepared.error(), dir, start_over));
    report_preparation(*prepared, dir);
    return {};
  });
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  // The hardware found by the preflight moves into execution. The lock stays owned here and is
  // passed by reference for the whole run.
  return execute_tournament_to_outcome(std::move(config), CarriedOver{}, dir, *lock,
                                       std::move(listened), std::move(gate->hardware),
                                       slow_start_option, slow_start_advice);
}

}  // namespace

// The start-over advice names --fresh, and the tournament's outcome is discarded once play ends
// without error.
AppResult<void> run_command(TournamentConfig config, RunControl listened,
                            UnfinishedLog unfinished) {
  auto stop = run_prepared(std::move(config), std::move(listened), unfinished,
                           "add --fresh (the old log is archived, not deleted)");
  if (!stop) return std::unexpected(std::move(stop.error()));
  return {};
}

AppResult<TournamentOutcome> run_command_to_outcome(TournamentConfig config, RunControl listened,
                                                    std::string_view start_over,
                                                    const PreflightRefusal& refuse,
                                                    const PreflightWarningWording& word,
                                                    std::string_view slow_start_option,
                                                    std::string_view slow_start_advice) {
  // UnfinishedLog::Refuse is fixed here, so an unfinished log that records play is refused with
  // `start_over` as the advice.
  return run_prepared(std::move(config), std::move(listened), UnfinishedLog::Refuse, start_over,
                      refuse, word, slow_start_option, slow_start_advice);
}

}  // namespace vantorelle
