// The three metrics two analyses of the same anchor are compared on: score, search speed and
// the rate of engine-attributable failures, each judged improved, stable, regressed or
// inconclusive against a threshold of its own.
//
// JSON form of a signal: "metric", "status", "baseline", "current", "delta", "threshold",
// "lower", "upper", "floor", "detail"; each left out when absent. A judged score or failure rate
// has the four numbers and nothing else. A speed is judged on the logarithm of current over
// baseline: its "threshold" is the most that may move either way, "lower" and "upper" the
// figures that allows (baseline·e^∓threshold), and "floor" ({"name", "value"}) what its spread
// took for what two runs differ by beyond their games; a speed left unjudged keeps whichever of
// them it has (a spread too wide to judge within has them all).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/engine_changes.hpp"
#include "diagnostics/run_analysis.hpp"
#include "util/json_writer.hpp"

namespace vantorelle {

// What a signal measures. Its name ("score", "nps", "failure_rate") is its text in JSON and on its
// line; its label ("score", "speed", "failure rate") is the word a sentence uses for it.
enum class Metric { Score, Nps, FailureRate };

std::string_view metric_name(Metric metric);
std::string_view metric_label(Metric metric);

// In JSON "improved", "stable", "regressed", "inconclusive".
enum class SignalStatus { Improved, Stable, Regressed, Inconclusive };

// Yes, no, or unknown when a run did not capture its host.
using SameHardware = std::optional<bool>;

// The floor a speed's spread took: a standard deviation of the logarithm per run, for what two
// runs of the same engines differ by beyond their games. Names: "relative" (a compiled command's
// speed relative to the opponent's), "relative, interpreter" (an engine behind an interpreter),
// "own" (the anchor's own speed), "none" (over the wall clock, where the games' spread alone
// counts).
struct SpeedFloor {
  std::string name;
  double value = 0.0;
  friend bool operator==(const SpeedFloor&, const SpeedFloor&) = default;
};

struct ComparisonSignal {
  Metric metric = Metric::Score;
  SignalStatus status = SignalStatus::Inconclusive;
  std::optional<double> baseline{};
  std::optional<double> current{};
  std::optional<double> delta{};  // current - baseline
  std::optional<double> threshold{};
  std::string detail;  // how the metric was judged, or why it could not be
  // Why it was left unjudged, in the few words the verdict's line gives ("the opponent's binary
  // changed"); empty for a judged signal. Not part of the JSON form.
  std::string note{};
  // Of a speed: the figures its threshold allows, and the floor its spread took.
  std::optional<double> lower{};
  std::optional<double> upper{};
  std::optional<SpeedFloor> floor{};
  friend bool operator==(const ComparisonSignal&, const ComparisonSignal&) = default;
};

// Score, nps and failure_rate, in this order, each judged only on what its evidence shows:
// - neither the score nor speed is judged where a run played the anchor from more than one program
//   (rebuilt during it);
// - the score is not judged against an opponent that changed (in configuration, binary or name,
//   or a binary one run lacks the digest of):
//   it would judge the opponent; nor where the games no one lost on time (which a busy machine
//   causes) are too few to judge it, none at all included; and a change of score counts only when
//   it holds on those games;
// - speed as speed_signal.hpp says;
// - the failure rate, the anchor's own faults, is judged whatever changed, by Wilson score
//   intervals (rate_interval.hpp) with a floor of one percentage point.
std::vector<ComparisonSignal> compute_comparison_signals(const RunAnalysis& baseline,
                                                         const RunAnalysis& current,
                                                         SameHardware same_hardware,
                                                         const EngineChanges& changes = {});

ComparisonSignal inconclusive_signal(Metric metric, std::string_view detail,
                                     std::string_view note = "");

// The metric left unjudged where a run played the anchor from more than one program
// (anchor_changed_during_run): its figure is that of none of them.
ComparisonSignal changed_during_run_signal(Metric metric, const EngineChanges& changes);

enum class Better { Higher, Lower };

// Stable while the logarithm of current over baseline moves by no more than `log_threshold`
// either way, else improved or regressed as the figure rose or fell; `lower` and `upper` are set.
// Both figures are positive.
ComparisonSignal judged_log_signal(Metric metric, double baseline, double current,
                                   double log_threshold, std::string detail);

// Stable within the threshold, else improved or regressed by the direction of the change.
ComparisonSignal judged_signal(Metric metric, double baseline, double current, double threshold,
                               Better better, std::string detail);

// "improved", "stable", "regressed", "inconclusive".
std::string_view status_word(SignalStatus status);

void write_signal_status_json(json::Writer& w, SignalStatus status);
void write_comparison_signal_json(json::Writer& w, const ComparisonSignal& signal);

}  // namespace vantorelle
