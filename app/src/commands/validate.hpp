// The `validate` subcommand: load a specification, run the preflight and print the report, as
// text or as one JSON document, without writing anything. `plan` prints the same report with the
// plan sections added.
#pragma once

#include <filesystem>

#include "arg_parser.hpp"
#include "error_chain.hpp"

namespace vantorelle {

// Fails with the loading error (nothing printed), a JSON rendering error, or "preflight failed"
// after the report when it holds a blocking finding.
AppResult<void> validate_or_plan(const std::filesystem::path& config, bool json, bool plan);

// The arguments `validate` and `plan` share: the specification and `--json`.
std::vector<cli::ArgSpec> report_command_args();

cli::CommandSpec validate_command_spec();
AppResult<void> run_validate(const cli::ArgMatches& matches);

}  // namespace vantorelle
