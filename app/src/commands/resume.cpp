#include "commands/resume.hpp"

#include <fmt/format.h>

#include "config/loader.hpp"
#include "config/validation.hpp"
#include "console.hpp"
#include "execution/execute_tournament.hpp"
#include "execution/resume_replay.hpp"
#include "execution/run_directory.hpp"
#include "log/output_lock.hpp"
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

AppResult<void> check_engine_list(const TournamentConfig& config,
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
  if (names == logged) return {};
  return std::unexpected(AppError(fmt::format(
      "{} was written by a different engine list:\n  log:    {}\n  config: {}\n"
      "Resume needs the configuration that produced the log — restore it, or start a new run in "
      "another output directory.",
      path_text(dir), joined(logged), joined(names))));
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
  auto lock = lock_output_dir(dir);
  if (!lock) return std::unexpected(AppError(message_alone(lock.error())));
  const std::filesystem::path config_path = dir / "config.toml";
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
  if (auto same = check_engine_list(*config, replayed->participants, dir, config_path); !same) {
    return same;
  }
  print_out(fmt::format("Resuming: {} finished game(s) absorbed, continuing from the log\n",
                        replayed->state.finished.size()));
  return execute_tournament(std::move(*config), std::move(replayed->state), dir, std::move(*lock));
}

}  // namespace vantorelle
