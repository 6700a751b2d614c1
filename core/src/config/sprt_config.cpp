#include "config/sprt_config.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<SprtConfig>>({
    required_field<&SprtConfig::elo0, read_f64>("elo0"),
    required_field<&SprtConfig::elo1, read_f64>("elo1"),
    field<&SprtConfig::alpha, read_f64>("alpha"),
    field<&SprtConfig::beta, read_f64>("beta"),
    field<&SprtConfig::max_games, read_u64>("max-games"),
    field<&SprtConfig::model, read_enum<EloModel>>("model"),
});

constexpr RecordDescriptor<SprtConfig> kDescriptor{"SprtConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<SprtConfig>& descriptor_of<SprtConfig>() {
  return kDescriptor;
}

}  // namespace vantorelle
