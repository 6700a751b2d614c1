#include "config/human_player.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<HumanPlayerConfig>>({
    required_field<&HumanPlayerConfig::id, read_string>("id"),
    required_field<&HumanPlayerConfig::name, read_string>("name"),
    field<&HumanPlayerConfig::rating, read_u32>("rating"),
    field<&HumanPlayerConfig::title, read_enum<PlayerTitle>>("title"),
    field<&HumanPlayerConfig::federation, read_string>("federation"),
    field<&HumanPlayerConfig::fide_id, read_u64>("fide-id"),
    field<&HumanPlayerConfig::birth_date, read_string>("birth-date"),
});

constexpr RecordDescriptor<HumanPlayerConfig> kDescriptor{"HumanPlayerConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<HumanPlayerConfig>& descriptor_of<HumanPlayerConfig>() {
  return kDescriptor;
}

}  // namespace vantorelle
