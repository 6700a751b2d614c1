#include "config/human_player.hpp"

#include <array>

#include "config/enum_reader.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Titles rank in their declaration order; no title ranks after every title.
size_t title_rank(const std::optional<PlayerTitle>& title) {
  return title ? static_cast<size_t>(*title) : enum_spellings<PlayerTitle>().size();
}

}  // namespace

bool compare_human_players(const HumanPlayerConfig& a, const HumanPlayerConfig& b) {
  if (a.rating != b.rating) return a.rating > b.rating;
  if (title_rank(a.title) != title_rank(b.title)) return title_rank(a.title) < title_rank(b.title);
  std::string name_a = to_lower_full(a.name);
  std::string name_b = to_lower_full(b.name);
  if (name_a != name_b) return name_a < name_b;
  return a.id < b.id;
}

}  // namespace vantorelle
