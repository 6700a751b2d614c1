#include "config/output_config.hpp"

#include <array>

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<OutputConfig>>({
    field<&OutputConfig::dir, read_path>("dir"),
    field<&OutputConfig::pgn, read_path>("pgn"),
    field<&OutputConfig::epd, read_path>("epd"),
    field<&OutputConfig::jsonl, read_path>("jsonl"),
    field<&OutputConfig::live_pgn, read_path>("live-pgn"),
    field<&OutputConfig::rating_interval, read_u32>("rating-interval"),
    field<&OutputConfig::outcome_interval, read_u32>("outcome-interval"),
    field<&OutputConfig::quiet, read_bool>("quiet"),
    field<&OutputConfig::debug, read_bool>("debug"),
    field<&OutputConfig::pgn_pv, read_bool>("pgn-pv"),
    field<&OutputConfig::keep_logs, read_usize>("keep-logs"),
});

constexpr RecordDescriptor<OutputConfig> kDescriptor{"OutputConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<OutputConfig>& descriptor_of<OutputConfig>() {
  return kDescriptor;
}

std::filesystem::path config_staging_path(const std::filesystem::path& run_dir) {
  return run_dir / "config.toml.tmp";
}

std::filesystem::path live_pgn_staging_path(const std::filesystem::path& live_pgn) {
  std::filesystem::path staging = live_pgn;
  staging.replace_extension("pgn.tmp");
  return staging;
}

}  // namespace vantorelle
