#include "config/human_player.hpp"

#include <array>

#include "config/enum_reader.hpp"
#include "util/unicode.hpp"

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


// Titles rank in their declaration order; no title ranks after every title.
size_t title_rank(const std::optional<PlayerTitle>& title) {
  return title ? static_cast<size_t>(*title) : enum_spellings<PlayerTitle>().size();
}

}  // namespace

template <>
const RecordDescriptor<HumanPlayerConfig>& descriptor_of<HumanPlayerConfig>() {
  return kDescriptor;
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
