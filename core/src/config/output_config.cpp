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

}  // namespace vantorelle
