#include "config/human_player.hpp"

#include <array>

#include "config/enum_reader.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr auto kHumanPlayerFields = std::to_array<FieldSpec<HumanPlayerConfig>>({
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

constexpr RecordDescriptor<HumanPlayerConfig> kHumanPlayerDescriptor{"HumanPlayerConfig",
                                                                     kHumanPlayerFields};

// Titles rank in their declaration order; no title ranks after every title.
size_t title_rank(const std::optional<PlayerTitle>& title) {
  return title ? static_cast<size_t>(*title) : enum_spellings<PlayerTitle>().size();
}

}  // namespace

template <>
const RecordDescriptor<HumanPlayerConfig>& descriptor_of<HumanPlayerConfig>() {
  return kHumanPlayerDescriptor;
}

bool compare_human_players(const HumanPlayerConfig& a, const HumanPlayerConfig& b) {
  if (a.rating != b.rating) return a.rating > b.rating;
  if (title_rank(a.title) != title_rank(b.title)) return title_rank(a.title) < title_rank(b.title);
  std::string name_a = to_lower_full(a.name);
  std::string name_b = to_lower_full(b.name);
  if (name_a != name_b) return name_a < name_b;
  return a.id < b.id;
}

}  // namespace vantorelle
