// One element of `player`: a human player of a Swiss tournament.
//
// Reading enforces keys and types only; ids, federations and the number of players are checked by
// the human validation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/enums.hpp"
#include "config/table_reader.hpp"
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
const RecordDescriptor<HumanPlayerConfig>& descriptor_of<HumanPlayerConfig>();

// Whether `a` is seeded before `b`: higher rating first; then by title, GM, IM, WGM, FM, WIM, CM,
// WFM, WCM, untitled players last; then by the names in full Unicode lower case, byte by byte;
// then by id, byte by byte. Meant for a stable sort.
bool compare_human_players(const HumanPlayerConfig& a, const HumanPlayerConfig& b);

}  // namespace vantorelle
