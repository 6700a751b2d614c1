#include "commands/resume.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "commands/git_test.hpp"
#include "config/loader.hpp"
#include "console.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/resume_replay.hpp"
#include "execution/run_directory.hpp"
#include "log/output_lock.hpp"
#include "platform/dir_handle.hpp"
#include "platform/path_text.hpp"
#include "preflight/preflight.hpp"
#include "preflight/preflight_report.hpp"
#include "preflight_text.hpp"
#include "runner/job_clock.hpp"
#include "scheduler/suite_source.hpp"

namespace vantorelle {
namespace {

// Resume plays the tournament its run recorded in its own directory; a link in config.toml's place
// was planted by someone else, and its reading refuses it. This names the way out.
AppError linked_config(const std::filesystem::path& config_path) {
  return AppError(fmt::format(
      "'{}' is a symbolic link: resume reads the specification its run recorded in its own "
      "directory; put the file it points to in its place",
      path_display(config_path)));
}

// What bringing the PGN and EPD files level with the log did.
void report_catch_up(const TournamentConfig& config, const RecordCatchUp& caught_up) {
  const auto report = [](const std::optional<std::filesystem::path>& path, bool cut,
                         uint64_t added) {
    if (cut) {
      print_err(
          fmt::format("warning: cut a torn record from the end of {}\n", path_display(*path)));
    }
    if (added > 0) {
      print_out(fmt::format("Restored {} logged game record(s) missing from {}\n", added,
                            path_display(*path)));
    }
  };
  report(config.output.pgn, caught_up.pgn_cut, caught_up.pgn_games);
  report(config.output.epd, caught_up.epd_cut, caught_up.epd_lines);
}

// Openings an engine generated stay with the tournament until it is over; once deleted, the engine
// is asked again and answers otherwise.
void warn_of_lost_generated_openings(const TournamentConfig& config,
                                     const std::filesystem::path& dir) {
  if (!config.openings || !config.openings->genfens || holds_kept_engine_openings(dir)) return;
  print_err(fmt::format(
      "warning: the openings generated for this tournament ({}/.genfens-list-*.epd) are gone: "
      "the engine generates new ones, so the games still to play get other openings than they "
      "would have, and a game pair already begun plays its other game from another opening\n",
      path_display(dir)));
}

}  // namespace

cli::CommandSpec resume_command_spec() {
  return {"resume",
          "Resume an interrupted tournament from its output directory",
          {{.id = "dir",
            .value_name = "DIR",
            .help = "The output directory containing config.toml and events.jsonl",
            .type = cli::ValueType::Path,
            .required = true}}};
}

AppResult<void> run_resume(const cli::ArgMatches& matches) {
  return resume_command(*matches.value("dir"));
}

AppResult<void> resume_command(const std::filesystem::path& dir) {
  // Resume creates nothing: a mistyped path must not become a directory with a lock file in it.
  const std::filesystem::path config_path = dir / "config.toml";
  if (std::error_code ec; !std::filesystem::is_regular_file(config_path, ec)) {
    return std::unexpected(
        AppError(fmt::format("{} holds no tournament to resume", path_display(dir))));
  }
  // Reading a long log takes a while: a Ctrl-C meanwhile pauses the tournament like one during
  // its games, rather than ending the process. Listening starts before the directory is claimed,
  // so whoever sees the claim knows a press is heard.
  RunControl control = listen_for_operator();
  auto lock = lock_output_dir(dir);
  if (!lock) return std::unexpected(AppError::from_core(lock.error()));
  auto recorded = load_recorded_config(config_path);
  if (!recorded && recorded.error().io_error() != nullptr &&
      platform::is_symlink_error(*recorded.error().io_error())) {
    return std::unexpected(linked_config(config_path));
  }
  auto config = context_loading_path(std::move(recorded), config_path);
  if (!config) return std::unexpected(std::move(config.error()));
  // Transcripts and everything else placed under the run directory go to the directory being
  // resumed, wherever the recorded specification pointed.
  config->output.dir = dir;
  // The recorded specification may have been edited since the run was cut short: its outputs
  // must pass what validate asks of them before the records are touched.
  if (PreflightReport outputs = preflight_outputs(*config); !outputs.blocking_errors.empty()) {
    return std::unexpected(AppError(render_preflight_result(outputs)));
  }
  std::optional<HardwareProfile> hardware;
  auto resumption = resume_from_log(*config, dir, config_path, [&]() -> AppResult<void> {
    auto gate = preflight_or_fail(*config);
    if (!gate) return std::unexpected(gate.error());
    print_preflight_warnings(gate->warnings);
    hardware = std::move(gate->hardware);
    return {};
  });
  if (!resumption) return std::unexpected(std::move(resumption.error()));
  if (!resumption->started) {
    print_out("Resuming: the saved tournament had not started; starting it now\n");
  } else {
    // A continued tournament passes no gate, but hears what its specification warns of as a new
    // one does.
    print_preflight_warnings(run_preflight(*config).warnings);
    print_out(fmt::format("Resuming: {} finished game(s) absorbed, continuing from the log\n",
                          resumption->carried.finished.size()));
    report_catch_up(*config, resumption->records);
    if (plays_armageddon(*config) && !resumption->carried.armageddon_clock) {
      print_err(unlogged_armageddon_clock_warning(ArmageddonClock{}));
    }
    warn_of_lost_generated_openings(*config, dir);
  }
  auto outcome = execute_tournament_to_outcome(std::move(*config), std::move(resumption->carried),
                                               dir, *lock, std::move(control), std::move(hardware));
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // A git-test's tournament resumed to its end is recorded as that git-test's run.
  return complete_git_provenance(dir, *outcome);
}

}  // namespace vantorelle
