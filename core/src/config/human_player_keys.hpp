// The key declarations of a `[[player]]` entry.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/enum_reader.hpp"
#include "config/human_player.hpp"
#include "config/key_declaration.hpp"

namespace vantorelle {

// HumanPlayerConfig's key list, walked by keyed_descriptor, for_each_key and declaration_of. It
// needs one declaration per member, in member order; keyed_descriptor's static_assert compares the
// member count with this tuple's size.
template <>
struct RecordKeys<HumanPlayerConfig> {
  // The name that reading messages give this record.
  static constexpr std::string_view kTypeName = "HumanPlayerConfig";
  // Only id and name are required. key<>() makes rating, a plain uint32_t, defaulted (0 when left
  // out) and the std::optional members optional. None is marked run_only, so resume compares every
  // one of them as a term.
  static constexpr auto kList = std::make_tuple(
      required_key<&HumanPlayerConfig::id, read_string>(
          "id", {.meaning = "a stable identifier of the player, unique in the tournament"}),
      required_key<&HumanPlayerConfig::name, read_string>("name", {.meaning = "the player's name"}),
      key<&HumanPlayerConfig::rating, read_u32>("rating",
                                                {.meaning = "the player's rating (0: unrated)"}),
      key<&HumanPlayerConfig::title, read_enum<PlayerTitle>>(
          "title", {.meaning = "the player's FIDE title", .when_absent = "untitled"}),
      key<&HumanPlayerConfig::federation, read_string>("federation",
                                                       {.meaning = "three-letter federation code"}),
      key<&HumanPlayerConfig::fide_id, read_u64>(
          "fide-id", {.meaning = "the player's FIDE id, unique in the tournament"}),
      key<&HumanPlayerConfig::birth_date, read_string>(
          "birth-date", {.meaning = "birth date as text, kept as written"}));
};

}  // namespace vantorelle
