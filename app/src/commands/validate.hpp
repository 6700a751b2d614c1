// The `validate` and `plan` subcommands: load a specification, run the preflight and print the
// report, as text or as one JSON document, without writing anything.
#pragma once

#include <filesystem>

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

// Fails with the loading error (nothing printed), a JSON rendering error, or "preflight failed"
// after the report when it holds a blocking finding.
AppResult<void> validate_or_plan(const std::filesystem::path& config, bool json, bool plan);

cli::CommandSpec validate_command_spec();
cli::CommandSpec plan_command_spec();
AppResult<void> run_validate(const cli::ArgMatches& matches);
AppResult<void> run_plan(const cli::ArgMatches& matches);

}  // namespace vantorelle
