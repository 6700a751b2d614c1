#include "config/human_player.hpp"

#include <array>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

constexpr auto kFields = std::to_array<FieldSpec<HumanPlayerConfig>>({
    required_field<&HumanPlayerConfig::id, read_string>(
        "id", {.meaning = "a stable identifier of the player, unique in the tournament"}),
    required_field<&HumanPlayerConfig::name, read_string>("name", {.meaning = "the player's name"}),
    field<&HumanPlayerConfig::rating, read_u32>("rating",
                                                {.meaning = "the player's rating (0: unrated)"}),
    field<&HumanPlayerConfig::title, read_enum<PlayerTitle>>(
        "title", {.meaning = "the player's FIDE title", .when_absent = "untitled"}),
    field<&HumanPlayerConfig::federation, read_string>("federation",
                                                       {.meaning = "three-letter federation code"}),
    field<&HumanPlayerConfig::fide_id, read_u64>(
        "fide-id", {.meaning = "the player's FIDE id, unique in the tournament"}),
    field<&HumanPlayerConfig::birth_date, read_string>(
        "birth-date", {.meaning = "birth date as text, kept as written"}),
});

constexpr RecordDescriptor<HumanPlayerConfig> kDescriptor{"HumanPlayerConfig", kFields};

}  // namespace

template <>
const RecordDescriptor<HumanPlayerConfig>& descriptor_of<HumanPlayerConfig>() {
  return kDescriptor;
}

}  // namespace vantorelle
