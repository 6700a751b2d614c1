// The spsa subcommand: tune numeric engine options by SPSA, one paired match per iteration, with
// a durable state file that lets an interrupted run continue with --resume.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "arg_parser.hpp"
#include "error_chain.hpp"
#include "spsa/spsa_algorithm.hpp"
#include "spsa/spsa_state.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

struct SpsaReport {
  std::string engine;
  std::filesystem::path state_path;
  uint32_t completed_iterations = 0;
  std::vector<SpsaParameterRow> parameters;
  std::vector<SpsaIteration> history;
};

struct SpsaRequest {
  std::filesystem::path config;
  std::string engine;
  std::filesystem::path spec;
  std::filesystem::path output;
  bool resume = false;
};

AppResult<SpsaReport> run_spsa(const SpsaRequest& request);

void serialize_spsa_report(json::Writer& out, const SpsaReport& report);
std::string render_spsa_report(const SpsaReport& report);

cli::CommandSpec spsa_command_spec();
AppResult<void> run_spsa_command(const cli::ArgMatches& matches);

}  // namespace vantorelle
