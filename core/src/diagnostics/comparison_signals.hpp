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
// - the score is not judged against an opponent that changed (in configuration, binary or name):
//   it would judge the opponent; and a change of score counts only when it holds on the games no
//   one lost on time, which a busy machine causes;
// - speed as speed_signal.hpp says;
// - the failure rate, the anchor's own faults, is judged whatever changed.
std::vector<ComparisonSignal> compute_comparison_signals(const RunAnalysis& baseline,
                                                         const RunAnalysis& current,
                                                         SameHardware same_hardware,
                                                         const EngineChanges& changes = {});

ComparisonSignal inconclusive_signal(std::string_view metric, std::string_view detail,
                                     std::string_view note = "");

enum class Better { Higher, Lower };

// Stable within the threshold, else improved or regressed by the direction of the change.
ComparisonSignal judged_signal(std::string_view metric, double baseline, double current,
                               double threshold, Better better, std::string detail);

// "improved", "stable", "regressed", "inconclusive".
std::string_view status_word(SignalStatus status);

// The word a text uses for a metric: "speed" for nps, "failure rate" for failure_rate. A copy,
// so that nothing holds a view of a metric's text that may be gone.
std::string metric_label(std::string_view metric);

void write_signal_status_json(json::Writer& w, SignalStatus status);
void write_comparison_signal_json(json::Writer& w, const ComparisonSignal& signal);

}  // namespace vantorelle
