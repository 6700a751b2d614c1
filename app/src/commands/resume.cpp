#include "commands/resume.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "config/loader.hpp"
#include "config/validation.hpp"
#include "console.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/resume_replay.hpp"
#include "execution/run_directory.hpp"
#include "log/output_lock.hpp"
#include "runner/record_catch_up.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

std::string path_text(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// The engines of the run's config.toml, when their display names are the logged participants.
AppResult<std::vector<EngineProfile>> check_engine_list(const TournamentConfig& config,
                                                        const std::vector<std::string>& logged,
                                                        const std::filesystem::path& dir,
                                                        const std::filesystem::path& config_path) {
  auto profiles = validate_engine_tournament(config);
  if (!profiles) {
    return std::unexpected(
        AppError::from_core(profiles.error())
            .with_context(fmt::format("resolving the engines in {}", path_text(config_path))));
  }
  std::vector<std::string> names;
  for (const EngineProfile& profile : *profiles) names.push_back(profile.name);
  if (names == logged) return std::move(*profiles);
  return std::unexpected(AppError(fmt::format(
      "{} was written by a different engine list:\n  log:    {}\n  config: {}\n"
      "Resume needs the configuration that produced the log — restore it, or start a new run in "
      "another output directory.",
      path_text(dir), joined(logged), joined(names))));
}

// Brings the PGN and EPD files level with the log: the run that was interrupted may have logged
// games whose records never reached them, or left a record torn at their end.
AppResult<void> catch_up_records(const TournamentConfig& config,
                                 std::span<const EngineProfile> participants,
                                 const std::filesystem::path& dir,
                                 const std::unordered_map<uint64_t, LoggedGame>& finished) {
  auto caught_up = catch_up_game_records(config, participants, dir, finished);
  if (!caught_up) {
    return std::unexpected(
        AppError::from_core(caught_up.error()).with_context("restoring the game records"));
  }
  const auto report = [](const std::optional<std::filesystem::path>& path, bool cut,
                         uint64_t added) {
    if (cut) {
      print_err(fmt::format("warning: cut a torn record from the end of {}\n", path_text(*path)));
    }
    if (added > 0) {
      print_out(fmt::format("Restored {} logged game record(s) missing from {}\n", added,
                            path_text(*path)));
    }
  };
  report(config.output.pgn, caught_up->pgn_cut, caught_up->pgn_games);
  report(config.output.epd, caught_up->epd_cut, caught_up->epd_lines);
  return {};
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
        AppError(fmt::format("{} holds no tournament to resume", path_text(dir))));
  }
  auto lock = lock_output_dir(dir);
  if (!lock) return std::unexpected(AppError::from_core(lock.error()));
  auto config = context_loading_path(load_tournament_config(config_path), config_path);
  if (!config) return std::unexpected(std::move(config.error()));
  // Transcripts and everything else placed under the run directory go to the directory being
  // resumed, wherever the recorded specification pointed.
  config->output.dir = dir;
  auto records = replay_logged_events(dir);
  if (!records) return std::unexpected(std::move(records.error()));

  if (records->records() == 0) {
    if (auto gate = preflight_or_fail(*config); !gate) {
      return std::unexpected(std::move(gate.error()));
    }
    if (auto emptied = empty_event_log(dir); !emptied) return emptied;
    print_out("Resuming: the saved tournament had not started; starting it now\n");
    return execute_tournament(std::move(*config), ResumeState{}, dir, std::move(*lock));
  }

  auto replayed = std::move(*records).finish();
  if (!replayed) return std::unexpected(std::move(replayed.error()));
  auto profiles = check_engine_list(*config, replayed->participants, dir, config_path);
  if (!profiles) return std::unexpected(std::move(profiles.error()));
  count_pairs_the_log_lost(*replayed, *config);
  print_out(fmt::format("Resuming: {} finished game(s) absorbed, continuing from the log\n",
                        replayed->state.finished.size()));
  if (auto caught_up = catch_up_records(*config, *profiles, dir, replayed->state.finished);
      !caught_up) {
    return caught_up;
  }
  return execute_tournament(std::move(*config), std::move(replayed->state), dir, std::move(*lock));
}

}  // namespace vantorelle
