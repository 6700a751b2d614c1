// The three metrics two analyses of the same anchor are compared on: score, search speed and
// the rate of engine-attributable failures, each judged improved, stable, regressed or
// inconclusive against a threshold of its own.
//
// JSON form of a signal: "metric", "status", "baseline", "current", "delta", "threshold",
// "detail"; the four numbers are all present (a judged metric) or all left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/engine_changes.hpp"
#include "diagnostics/run_analysis.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// In JSON "improved", "stable", "regressed", "inconclusive".
enum class SignalStatus { Improved, Stable, Regressed, Inconclusive };

// Yes, no, or unknown when a run did not capture its host.
using SameHardware = std::optional<bool>;

struct ComparisonSignal {
  std::string metric;  // "score", "nps" or "failure_rate"
  SignalStatus status = SignalStatus::Inconclusive;
  std::optional<double> baseline{};
  std::optional<double> current{};
  std::optional<double> delta{};  // current - baseline
  std::optional<double> threshold{};
  std::string detail;  // how the metric was judged, or why it could not be
  // Why it was left unjudged, in the few words the verdict's line gives ("the opponent's binary
  // changed"); empty for a judged signal. Not part of the JSON form.
  std::string note{};
  friend bool operator==(const ComparisonSignal&, const ComparisonSignal&) = default;
};

// Score, nps and failure_rate, in this order, each judged only on what its evidence shows:
// - score and speed are not judged against an opponent that changed (in configuration or binary):
//   they would judge the opponent;
// - speed is measured against the opponents' in the same games, which cancels the machine's load;
//   the anchor's own speed never is judged, since no spread inside a run bounds the load between
//   runs;
// - a change of that relative speed counts only when something of the anchor changed (a field
//   bearing on it, or its binary): with both engines the same, only the machine moved it;
// - searches whose whole milliseconds blur a 5% change are judged only on a change larger than
//   the worst the clock allows, 1 ms a move either way;
// - the failure rate, the anchor's own faults, is judged whatever changed.
std::vector<ComparisonSignal> compute_comparison_signals(const RunAnalysis& baseline,
                                                         const RunAnalysis& current,
                                                         SameHardware same_hardware,
                                                         const EngineChanges& changes = {});

ComparisonSignal inconclusive_signal(std::string_view metric, std::string_view detail,
                                     std::string_view note = "");

void write_signal_status_json(json::Writer& w, SignalStatus status);
void write_comparison_signal_json(json::Writer& w, const ComparisonSignal& signal);

}  // namespace vantorelle
