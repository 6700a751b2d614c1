// `git-test`: builds two Git revisions of an engine in cached detached worktrees and plays the
// tournament template between the two artifacts, writing a provenance report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arg_parser.hpp"
#include "config/tournament_config.hpp"
#include "error_chain.hpp"
#include "gittest/build_record.hpp"
#include "runner/tournament_finish.hpp"
#include "standings/standings.hpp"

namespace vantorelle {

struct GitTestRequest {
  std::filesystem::path config;
  std::filesystem::path repository;
  std::string baseline_ref;
  std::string candidate_ref;
  std::filesystem::path build_spec;
  std::filesystem::path cache;
  std::filesystem::path output;
  std::string baseline_engine = "Baseline";
  std::string candidate_engine = "Candidate";
  bool prepare_only = false;
};

struct RunSummary {
  uint64_t games = 0;
  std::string stop_cause;
  std::vector<StandingRow> standings;
};

struct GitTestReport {
  std::filesystem::path repository;
  GitBuildRecord baseline;
  GitBuildRecord candidate;
  std::string diff_stat;
  std::filesystem::path config;
  std::filesystem::path output_dir;
  std::filesystem::path provenance_path;
  bool prepared_only = false;
  std::optional<RunSummary> run;
};

cli::CommandSpec git_test_command_spec();
AppResult<void> run_git_test_command(const cli::ArgMatches& matches);

AppResult<GitTestReport> run_git_test(const GitTestRequest& request);

// Points the first engine entry named `profile` at `artifact`; `label` is "baseline" or
// "candidate".
AppResult<void> assign_engine_artifact(std::vector<EngineConfig>& engines, std::string_view profile,
                                       const std::filesystem::path& artifact,
                                       std::string_view label);

// Fills an absent seed from the two commits, so the same pair always plays the same games.
void derive_git_test_seed(std::optional<uint64_t>& seed, std::string_view baseline_commit,
                          std::string_view candidate_commit);

// Fails when a path is not UTF-8.
Result<void> serialize_git_test_report(json::Writer& w, const GitTestReport& report);

// A git-test writes its report, without a run, as "git-provenance.pending.json" into the output
// directory before its tournament starts; "git-provenance.json" appears only once the tournament
// has finished. When `dir` holds such a pending report and `outcome` ends the tournament (any
// stop cause but the operator's pause), the report with this run takes its final name and the
// pending one goes: the tournament finished in a resume is recorded as one git-test played
// through. Nothing to do otherwise.
AppResult<void> complete_git_provenance(const std::filesystem::path& dir,
                                        const TournamentOutcome& outcome);
std::string render_git_test_text(const GitTestReport& report);

}  // namespace vantorelle
