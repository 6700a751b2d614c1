// The key declarations of the `tie-breaks` table.
//
// Kept apart from the record, which most files need without its key list.
#pragma once

#include <string_view>
#include <tuple>

#include "config/enum_reader.hpp"
#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "config/tie_break_policy.hpp"

namespace vantorelle {

template <>
struct RecordKeys<TieBreakPolicy> {
  static constexpr std::string_view kTypeName = "TieBreakPolicy";
  static constexpr auto kList = std::make_tuple(
      key<&TieBreakPolicy::mode, read_tie_break_mode>(
          "mode", {.meaning = "\"ordered\": the criteria separate players level on points; "
                              "\"shared\": they stay level"})
          .no_effect_when(key_effects::tie_break_mode),
      key<&TieBreakPolicy::criteria, read_sequence<read_enum<TieBreakCriterion>>>(
          "criteria", {.meaning = "tie-break criteria, highest priority first"})
          .no_effect_when(key_effects::tie_break_criteria));
};

}  // namespace vantorelle
