// The `validate` subcommand: load a specification, run the preflight and print the report, as
// text or as one JSON document, without writing anything. `plan` prints the same report with the
// plan sections added.
#pragma once

#include <filesystem>
#include <functional>

#include "arg_parser.hpp"
#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "preflight_text.hpp"

namespace vantorelle {

enum class ReportFormat { Text, Json };

// A change made to the loaded specification before it is examined (a command's overrides); its
// failure ends the command.
using SpecEdit = std::function<AppResult<void>(TournamentConfig&)>;

// Fails with the loading error (nothing printed), the failure of `edit`, a JSON rendering error,
// or "preflight failed" after the report when it holds a blocking finding. The JSON document is
// the whole report whatever `detail` says.
AppResult<void> validate_or_plan(const std::filesystem::path& config, ReportFormat format,
                                 ReportDetail detail, const SpecEdit& edit = {});

// The format `--json` asks for.
ReportFormat report_format(const cli::ArgMatches& matches);

// The arguments `validate` and `plan` share: the specification and `--json`.
std::vector<cli::ArgSpec> report_command_args();

cli::CommandSpec validate_command_spec();
AppResult<void> run_validate(const cli::ArgMatches& matches);

}  // namespace vantorelle
