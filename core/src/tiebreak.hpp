// Tie-breaks: how standings order participants level on points.
#pragma once

#include "config/enums.hpp"
#include "config/tie_break_policy.hpp"

namespace vantorelle {

// The policy a format ranks by when the specification has no `tie-breaks` table. Every default
// names each criterion once, uses Koya only for the round robins and Buchholz only for Swiss.
TieBreakPolicy default_tie_break_criteria(FormatKind format);

}  // namespace vantorelle
