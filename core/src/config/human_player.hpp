// One element of `player`: a human player of a Swiss tournament.
//
// Reading enforces keys and types only; ids, federations and the number of players are checked by
// the human validation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/enum_reader.hpp"
#include "config/enums.hpp"
#include "config/key_declaration.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct HumanPlayerConfig {
  std::string id{};
  std::string name{};
  uint32_t rating = 0;  // 0 also stands for an unrated player
  std::optional<PlayerTitle> title{};
  std::optional<std::string> federation{};
  std::optional<uint64_t> fide_id{};
  std::optional<std::string> birth_date{};  // kept as text, never interpreted

  friend bool operator==(const HumanPlayerConfig&, const HumanPlayerConfig&) = default;
};

template <>
struct RecordKeys<HumanPlayerConfig> {
  static constexpr std::string_view kTypeName = "HumanPlayerConfig";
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

template <>
inline const RecordDescriptor<HumanPlayerConfig>& descriptor_of<HumanPlayerConfig>() {
  return keyed_descriptor<HumanPlayerConfig>();
}

// Whether `a` is seeded before `b`: higher rating first; then by title, GM, IM, WGM, FM, WIM, CM,
// WFM, WCM, untitled players last; then by the names in full Unicode lower case, byte by byte;
// then by id, byte by byte. Meant for a stable sort.
bool compare_human_players(const HumanPlayerConfig& a, const HumanPlayerConfig& b);

}  // namespace vantorelle
