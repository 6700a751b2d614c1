// The spsa subcommand: tune numeric engine options by SPSA, one paired match per iteration, with
// a durable state file that lets an interrupted run continue with --resume.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arg_parser.hpp"
#include "error_chain.hpp"
#include "live/ctrl_c.hpp"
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
  // The iterations the run was to play, when the operator paused it before the last.
  std::optional<uint32_t> paused_of;
};

struct SpsaRequest {
  std::filesystem::path config;
  std::string engine;
  std::filesystem::path spec;
  std::filesystem::path output;
  bool resume = false;
  // What the operator's Ctrl-C stops, when the run listens for it: the iteration in play (its
  // games in flight finish) and the run with it.
  std::shared_ptr<SuccessiveRunsStop> operator_stop;
};

// Plays the iterations the state has still to run, each saved as it ends, unless the operator
// stops the run first.
AppResult<SpsaReport> run_spsa(const SpsaRequest& request);

// The command that continues the run `request` started: `spsa` with the same arguments and
// --resume.
std::string spsa_continuation(const SpsaRequest& request, bool json);

void serialize_spsa_report(json::Writer& out, const SpsaReport& report);
std::string render_spsa_report(const SpsaReport& report);

cli::CommandSpec spsa_command_spec();
AppResult<void> run_spsa_command(const cli::ArgMatches& matches);

}  // namespace vantorelle
