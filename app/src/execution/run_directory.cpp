#include "execution/run_directory.hpp"

#include <fmt/format.h>

#include <system_error>

#include "config/output_config.hpp"
#include "config/toml_writer.hpp"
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

AppResult<void> write_config_toml(const TournamentConfig& config,
                                  const std::filesystem::path& dir) {
  auto text = tournament_config_to_toml(config);
  if (!text) {
    return std::unexpected(AppError::from_core(text.error()).with_context("serializing config"));
  }
  // Written aside, synced and moved into place: resume reads this file, so a crash must leave
  // either the old text or the new one, never a torn one. The run directory itself is synced when
  // the event log is opened in it, before the run records anything, and that sync keeps the new
  // entry too.
  const std::filesystem::path target = dir / "config.toml";
  if (auto written = platform::replace_file_atomically(target, config_staging_path(dir), *text);
      !written) {
    return std::unexpected(AppError::io(written.error())
                               .with_context(fmt::format("writing {}", path_display(target))));
  }
  return {};
}

}  // namespace vantorelle
