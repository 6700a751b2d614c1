/*
 * Derives the run directory and the staging siblings that files are written to before being
 * renamed into place.
 */
#include "config/output_config.hpp"

#include <array>

namespace vantorelle {
std::filesystem::path run_directory_of(const OutputConfig& output) {
  return output.dir.value_or(std::filesystem::path("vantorelle-out"));
}

std::filesystem::path config_staging_path(const std::filesystem::path& run_dir) {
  return run_dir / kConfigStagingName;
}

std::filesystem::path live_pgn_staging_path(const std::filesystem::path& live_pgn) {
  std::filesystem::path staging = live_pgn;
  // "games.pgn" becomes "games.pgn.tmp", and "live" becomes "live.pgn.tmp".
  staging.replace_extension("pgn.tmp");
  return staging;
}

}  // namespace vantorelle
