#include "commands/pending.hpp"

#include <fmt/format.h>

namespace vantorelle {
namespace {

using cli::ArgSpec;
using cli::Takes;
using cli::ValueType;

ArgSpec json_flag(std::string_view help) {
  return {.id = "json", .long_name = "json", .help = help, .takes = Takes::Flag};
}

ArgSpec config_positional(std::string_view help) {
  return {.id = "config",
          .value_name = "CONFIG",
          .help = help,
          .type = ValueType::Path,
          .required = true};
}

// A required option naming a file or directory.
ArgSpec path_option(std::string_view id, std::string_view long_name, std::string_view value_name,
                    std::string_view help) {
  return {.id = id,
          .long_name = long_name,
          .value_name = value_name,
          .help = help,
          .type = ValueType::Path,
          .required = true};
}

ArgSpec text_option(std::string_view id, std::string_view long_name, std::string_view value_name,
                    std::string_view help, bool required) {
  return {.id = id,
          .long_name = long_name,
          .value_name = value_name,
          .help = help,
          .required = required};
}

}  // namespace

cli::CommandSpec worker_command_spec() {
  return {"worker",
          "Run one controller job from stdin and return one JSON response",
          {path_option("root", "root", "ROOT",
                       "Root directory under which this worker confines all job artifacts")}};
}

cli::CommandSpec dispatch_command_spec() {
  return {"dispatch",
          "Shard a fixed two-engine match across explicit worker commands",
          {config_positional("Tournament configuration to split"),
           {.id = "worker_specs",
            .long_name = "worker-spec",
            .value_name = "WORKER_SPECS",
            .help = "Worker TOML spec; repeat to use workers in parallel",
            .takes = Takes::SeveralValues,
            .type = ValueType::Path,
            .required = true},
           text_option("job", "job", "JOB", "Portable job prefix used by every shard", false),
           json_flag("Emit the stable versioned controller report as JSON")}};
}

cli::CommandSpec git_test_command_spec() {
  return {
      "git-test",
      "Build exact Git revisions in detached worktrees and optionally test them",
      {config_positional("Tournament template with explicitly named baseline/candidate engines"),
       path_option("repo", "repo", "REPO", "Git repository containing the engine source"),
       text_option("baseline", "baseline", "BASELINE", "Baseline branch, tag, or commit", true),
       text_option("candidate", "candidate", "CANDIDATE", "Candidate branch, tag, or commit", true),
       path_option("build_spec", "build-spec", "BUILD_SPEC",
                   "Shell-free TOML build command and artifact contract"),
       path_option("cache", "cache", "CACHE",
                   "Persistent detached-worktree and build-record cache"),
       path_option("output", "output", "OUTPUT", "Fresh tournament output directory"),
       {.id = "baseline_engine",
        .long_name = "baseline-engine",
        .value_name = "BASELINE_ENGINE",
        .help = "Explicit engine profile receiving the baseline artifact",
        .default_value = "Baseline"},
       {.id = "candidate_engine",
        .long_name = "candidate-engine",
        .value_name = "CANDIDATE_ENGINE",
        .help = "Explicit engine profile receiving the candidate artifact",
        .default_value = "Candidate"},
       {.id = "prepare_only",
        .long_name = "prepare-only",
        .help = "Resolve and build commits without running the tournament",
        .takes = Takes::Flag},
       json_flag("Emit the stable versioned provenance/report schema as JSON")}};
}

AppResult<void> run_not_built(const cli::ArgMatches& matches) {
  return std::unexpected(AppError(fmt::format(
      "the `{}` command is not built in this version of vantorelle", matches.subcommand())));
}

}  // namespace vantorelle
