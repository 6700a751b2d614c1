// The command-line options that override a tournament specification's run settings (games per
// encounter, concurrency, the resource limits, placement and engine priority): `run` plays with
// them, and `plan` shows what a run with them would do.
#pragma once

#include <vector>

#include "arg_parser.hpp"
#include "config/tournament_config.hpp"
#include "error_chain.hpp"

namespace vantorelle {

// The options, in the order help lists them.
std::vector<cli::ArgSpec> spec_override_args();

// Writes into `config` each override `matches` holds, of spec_override_args and of `run`'s
// `--keep-logs` (an option a command does not declare is simply absent). A count of 0 is refused
// naming the option ("--concurrency 0: give at least 1 (games at the same time)"), and so is an
// unknown affinity mode or priority.
AppResult<void> apply_spec_overrides(TournamentConfig& config, const cli::ArgMatches& matches);

}  // namespace vantorelle
