// The `tie-breaks` table: how standings order players level on points.
//
// Reading keeps the criteria as written, repeats included; whether they suit the format is
// checked by validation.
#pragma once

#include <vector>

#include "config/enum_reader.hpp"
#include "config/enums.hpp"
#include "config/key_declaration.hpp"
#include "config/key_effects.hpp"
#include "util/toml.hpp"

namespace vantorelle {

struct TieBreakPolicy {
  TieBreakMode mode = TieBreakMode::Ordered;
  std::vector<TieBreakCriterion> criteria{};  // highest priority first

  friend bool operator==(const TieBreakPolicy&, const TieBreakPolicy&) = default;
};

// A mode word; a criterion written where the mode goes is refused with the criteria named.
ReadResult<TieBreakMode> read_tie_break_mode(const toml::Value& value);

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

template <>
inline const RecordDescriptor<TieBreakPolicy>& descriptor_of<TieBreakPolicy>() {
  return keyed_descriptor<TieBreakPolicy>();
}

// The policy a format ranks by when the tournament specification has no `tie-breaks` table. Every
// default names each criterion once, uses Koya only for the round robins and Buchholz only for
// Swiss.
TieBreakPolicy default_tie_break_criteria(FormatKind format);

}  // namespace vantorelle
