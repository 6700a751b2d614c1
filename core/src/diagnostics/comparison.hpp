// The comparison of two runs (a baseline and a current run directory, each with the config.toml
// and events.jsonl a run writes) from one participant's point of view, ending in a verdict on
// whether the current run regressed in strength, search speed or reliability.
//
// The comparison only reads: no lock, no file written, no engine started. Each event log is
// streamed, never held whole in memory.
//
// JSON form: "schema_version", "anchor", "baseline", "current", "same_hardware" (left out when
// unknown), "config_differences", "signals", "warnings", "verdict", "verdict_notes" (an empty
// array when there are none), "verdict_reason" (left out when empty) and "engines", in this
// order. "engines" holds what the text lists of each engine's binary, the anchor's first, each
// "name", "binary" ("unchanged", "changed", "changed during the run", "unknown") and "detail".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/comparison_signals.hpp"
#include "diagnostics/config_diff.hpp"
#include "diagnostics/engine_changes.hpp"
#include "diagnostics/run_analysis.hpp"
#include "error.hpp"
#include "log/event_log_reader.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// In JSON "pass", "regression", "inconclusive".
enum class ComparisonVerdict { Pass, Regression, Inconclusive };

struct ComparisonReport {
  uint32_t schema_version = 1;
  std::string anchor;
  RunAnalysis baseline;
  RunAnalysis current;
  SameHardware same_hardware{};
  std::vector<ConfigDifference> config_differences{};
  std::vector<ComparisonSignal> signals{};  // score, nps, failure_rate
  std::vector<std::string> warnings{};      // how far the runs are comparable
  // The anchor's `engine` entry, when known, and what changed of the anchor and its opponents,
  // fields and binaries (see engine_changes.hpp); of the JSON form only the binaries.
  std::optional<size_t> anchor_entry{};
  EngineChanges changes{};
  ComparisonVerdict verdict = ComparisonVerdict::Inconclusive;
  // The signals a pass or a regression left unjudged, one text each: "speed not judged: the
  // opponent's binary changed".
  std::vector<std::string> verdict_notes{};
  // Why the verdict is inconclusive, or a regression that no signal shows (a run cut short by
  // the anchor's failure); empty otherwise.
  std::string verdict_reason;
};

// Compares the runs in two directories. Without `anchor` the participant compared is the first
// one the baseline's first tournament_started names, else the name of its first `engine` entry;
// with neither the comparison fails with "baseline has no participant to compare". A damaged last
// line of a log is reported through `warn` and left out.
Result<ComparisonReport> compare_runs(const std::filesystem::path& baseline,
                                      const std::filesystem::path& current,
                                      const std::optional<std::string>& anchor,
                                      const LogWarningSink& warn);

// Regression when a signal regressed, else inconclusive when all are or the score is (the
// evidence of strength), else pass.
ComparisonVerdict comparison_verdict(const std::vector<ComparisonSignal>& signals);

// The report's verdict, its reason and its notes, from its runs and signals: a regression when the
// current run was cut short by the anchor's failure (its crash, or its failure to start),
// inconclusive when either run was cut short otherwise (any end but its schedule's, its SPRT's or
// its operator's) or is unfinished, whatever the signals say; otherwise comparison_verdict, with
// a note for each signal a pass or a regression left unjudged. The signals' statuses are the ones
// the verdict weighs: nothing here changes them.
void decide_comparison_verdict(ComparisonReport& report);

// Fails, writing nothing, when a run directory is not UTF-8.
Result<void> write_comparison_report_json(json::Writer& w, const ComparisonReport& report);

}  // namespace vantorelle
