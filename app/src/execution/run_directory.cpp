#include "execution/run_directory.hpp"

#include <fmt/format.h>

#include <system_error>

#include "config/output_config.hpp"
#include "config/toml_writer.hpp"
#include "log/output_dir.hpp"
#include "platform/durable_file.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"
#include "preflight/preflight.hpp"

namespace vantorelle {

AppResult<PreflightReport> preflight_or_fail(const TournamentConfig& config,
                                             const PreflightRefusal& refuse) {
  PreflightReport report = run_preflight(config);
  if (report.blocking_errors.empty()) return report;
  if (refuse) return std::unexpected(refuse(report));
  return std::unexpected(AppError(render_preflight_result(report)));
}

AppResult<void> record_config_toml(const TournamentConfig& config, const std::filesystem::path& dir,
                                   const DirectoryPreparation& prepare) {
  auto text = tournament_config_to_toml(config);
  if (!text) {
    return std::unexpected(AppError::from_core(text.error()).with_context("serializing config"));
  }
  const std::filesystem::path target = dir / "config.toml";
  const std::filesystem::path staging = config_staging_path(dir);
  const auto writing_failed = [&](const IoError& error) {
    return std::unexpected(
        AppError::io(error).with_context(fmt::format("writing {}", path_display(target))));
  };
  if (auto created = create_output_dir(dir); !created) {
    return std::unexpected(AppError::from_core(created.error()));
  }
  // The staged file is the mark of a replacement under way: it must be on disk, entry included,
  // before the previous log can be set aside.
  auto staged = platform::stage_file(staging, *text);
  if (staged) staged = platform::sync_directory(dir);
  if (!staged) return writing_failed(staged.error());
  if (auto prepared = prepare(); !prepared) {
    if (auto state = event_log_state(dir); state && *state != LogState::Absent) {
      std::error_code ec;
      std::filesystem::remove(staging, ec);
    }
    return prepared;
  }
  // resume reads this file: the rename leaves either the old text or the new one, never a torn
  // one. The event log's opening, which follows, syncs the directory before the first event is
  // written (open_event_log_sink): that makes the new name durable, and a crash before it leaves
  // the staged file, which resume takes for a replacement cut short.
  if (auto moved = platform::rename_unsynced(staging, target); !moved) {
    return writing_failed(moved.error());
  }
  return {};
}

}  // namespace vantorelle
