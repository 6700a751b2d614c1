#include "config/openings_config.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<OpeningsConfig>>({
    field<&OpeningsConfig::file, read_path>("file"),
    field<&OpeningsConfig::format, read_enum<BookFormat>>("format"),
    field<&OpeningsConfig::order, read_enum<BookOrder>>("order"),
    field<&OpeningsConfig::plies, read_u32>("plies"),
    field<&OpeningsConfig::start, read_usize>("start"),
    field<&OpeningsConfig::policy, read_enum<AdvancePolicy>>("policy"),
    field<&OpeningsConfig::exhaustion, read_enum<ExhaustionPolicy>>("exhaustion"),
    field<&OpeningsConfig::genfens, read_string>("genfens"),
});

constexpr RecordDescriptor<OpeningsConfig> kDescriptor{"OpeningsConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<OpeningsConfig>& descriptor_of<OpeningsConfig>() {
  return kDescriptor;
}

}  // namespace vantorelle
