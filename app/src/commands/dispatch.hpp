// The dispatch subcommand: one fixed two-engine match split into shards, each played through a
// worker command at the same time, and the first engine's results added up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// One shard as a dispatch stopped by a signal tells of it.
struct ShardProgress {
  enum class State { NotStarted, Running, Ended };
  std::string job_id;
  std::string worker;
  State state = State::NotStarted;
  std::string outcome{};  // how an ended shard ended
};

// What a dispatch stopped by a signal says: the running shards whose workers are being stopped,
// the finished ones and those not started, then `continuation`.
std::string render_interrupted_dispatch(const std::vector<ShardProgress>& shards,
                                        std::string_view continuation);

// The lines that tell how to continue a stopped dispatch: the same command with its job prefix,
// and, when the specification has no seed, the one to add so that every shard is asked for the
// same games again.
std::string dispatch_continuation(const DispatchRequest& request, std::string_view job,
                                  std::optional<uint64_t> seed_to_add);

}  // namespace vantorelle
