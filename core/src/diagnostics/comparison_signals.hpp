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
  friend bool operator==(const ComparisonSignal&, const ComparisonSignal&) = default;
};

// Score, nps and failure_rate, in this order. The anchor's speed is measured against its
// opponents' in the same games, which cancels the machine's load, unless `opponent_changes` names
// a changed field of an opponent: that measure would then judge the opponent, and the anchor's
// own speed is judged in its place.
std::vector<ComparisonSignal> compute_comparison_signals(
    const RunAnalysis& baseline, const RunAnalysis& current, SameHardware same_hardware,
    const std::vector<std::string>& opponent_changes = {});

ComparisonSignal inconclusive_signal(std::string_view metric, std::string_view detail);

void write_signal_status_json(json::Writer& w, SignalStatus status);
void write_comparison_signal_json(json::Writer& w, const ComparisonSignal& signal);

}  // namespace vantorelle
