// Checking what a cutechess-cli or fastchess line translated into, so that a line that cannot run
// is answered in the terms of that line: the tool, the option (`-engine #N`, counted from 1 in the
// line, or `-each`) and the item the problem is in, never a field of the specification.
#pragma once

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "foreign/dialect.hpp"

namespace vantorelle {

// The items copied into the specification as text and read only later: every `tc` must be a time
// control. "{tool}: {option} tc={text}: {problem}". Checked before printing too: a printed
// specification with such an item could never be run.
AppResult<void> check_translated_items(CompatDialect dialect, const TournamentConfig& config);

// The whole specification, as a run validates it: "{tool}: -engine #N: {problem}" for an engine
// entry (which holds what -each gave it), "{tool}: the line cannot run: {problem}" for the rest.
// First, what the foreign program itself refuses to play: a cutechess-cli engine without `tc` or
// `st`, its own or from -each, is "cutechess-cli: -engine #N: Invalid or missing time control".
AppResult<void> check_translated_config(CompatDialect dialect, const TournamentConfig& config);

}  // namespace vantorelle
