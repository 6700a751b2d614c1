// The dispatch subcommand: one fixed two-engine match split into shards, each played through a
// worker command at the same time, and the first engine's results added up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arg_parser.hpp"
#include "distributed/dispatch_report.hpp"
#include "error_chain.hpp"

namespace vantorelle {

cli::CommandSpec dispatch_command_spec();
AppResult<void> run_dispatch_command(const cli::ArgMatches& matches);

struct DispatchRequest {
  std::filesystem::path config;
  std::vector<std::filesystem::path> worker_specs{};
  std::optional<std::string> job{};
};

// Checks, plans and runs every shard; an error only for failures before the shards run. Writes
// no files and prints nothing.
AppResult<DispatchReport> run_dispatch(const DispatchRequest& request);

// The text form of the report, one line per shard between the verdict and the aggregate.
std::string render_dispatch_text(const DispatchReport& report);

}  // namespace vantorelle
