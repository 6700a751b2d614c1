// The `plan` subcommand: the validate report with the participants, games, resources and outputs
// a run would have, under the same overrides `run` takes (`--concurrency`, `--max-memory-mb`, ...).
#pragma once

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec plan_command_spec();
AppResult<void> run_plan(const cli::ArgMatches& matches);

}  // namespace vantorelle
