#include "config/tb_config.hpp"

#include <array>

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<TbConfig>>({
    required_field<&TbConfig::path, read_sequence<read_path>>("path"),
    field<&TbConfig::pieces, read_u32>("pieces"),
});

constexpr RecordDescriptor<TbConfig> kDescriptor{"TbConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<TbConfig>& descriptor_of<TbConfig>() {
  return kDescriptor;
}

}  // namespace vantorelle
