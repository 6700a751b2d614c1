// Checking what a cutechess-cli or fastchess line translated into, so that a line that cannot run
// is answered in the terms of that line: the tool, the option (`-engine #N`, counted from 1 in the
// line, or `-each`) and the item the problem is in, never a field of the specification.
#pragma once

#include <optional>
#include <string>

#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "foreign/dialect.hpp"
#include "preflight/preflight_report.hpp"

namespace vantorelle {

// What the specification itself refuses, on any machine: a `tc` copied as text that is no time
// control ("{tool}: {option} tc={text}: {problem}"), then everything `validate` refuses of the
// specification ("{tool}: {option} {item}: {problem}", for example "cutechess-cli: -concurrency 0:
// concurrency must be at least 1" or "fastchess: -sprt alpha=0.7: ..."). Checked before printing
// too: `validate` must never refuse a printed specification for what it says.
AppResult<void> check_translated_items(CompatDialect dialect, const TournamentConfig& config);

// First what the foreign program itself refuses to play, then check_translated_items: a
// cutechess-cli engine without `proto` is "cutechess-cli: -engine #N: Missing chess protocol", one
// whose `tc` has no base "cutechess-cli: -engine #N tc=0+1: Invalid time control", one without
// `tc` or `st`, its own or from -each, "cutechess-cli: -engine #N: Invalid or missing time
// control". Checked before printing as before a run.
AppResult<void> check_translated_config(CompatDialect dialect, const TournamentConfig& config);

// Before printing: the preflight a run of the line passes (what `validate` checks: the engines'
// working directories and executables, the opening file, tablebases, books, outputs), its blocking
// findings refused as translated_preflight_failure words them. A run leaves them to its preflight.
AppResult<void> check_translated_preflight(CompatDialect dialect, const TournamentConfig& config);

// The preflight's blocking findings about this machine (an engine that cannot be found, a
// tablebase or book that cannot be read), one line each in the terms of the line:
// "fastchess: -engine #1 cmd: engine executable 'sf' cannot be resolved". A finding about no
// option of the line (the output directory the line leaves to its default) is
// "{tool}: the line cannot run: {problem}".
AppError translated_preflight_failure(CompatDialect dialect, const TournamentConfig& config,
                                      const PreflightReport& report);

// One warning of the preflight in the terms of the line, without its fix (which names keys of the
// specification): "cutechess-cli: -engine #1 timemargin: engine 'sf': `st` gives ...". Nothing
// for a key that no option of the line sets: the translation set it, as the foreign program plays.
std::optional<std::string> translated_preflight_warning(CompatDialect dialect,
                                                        const TournamentConfig& config,
                                                        const PreflightIssue& warning);

}  // namespace vantorelle
