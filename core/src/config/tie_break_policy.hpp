// The `tie-breaks` table: how standings order players level on points.
//
// Reading keeps the criteria as written, repeats included; whether they suit the format is
// checked by validation.
#pragma once

#include <vector>

#include "config/enums.hpp"
#include "config/table_reader.hpp"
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
const RecordDescriptor<TieBreakPolicy>& descriptor_of<TieBreakPolicy>();

// The policy a format ranks by when the tournament specification has no `tie-breaks` table. Every
// default names each criterion once, uses Koya only for the round robins and Buchholz only for
// Swiss.
TieBreakPolicy default_tie_break_criteria(FormatKind format);

}  // namespace vantorelle
