#include "diagnostics/comparison_signals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "diagnostics/rate_interval.hpp"
#include "diagnostics/score_spread.hpp"
#include "diagnostics/speed_signal.hpp"

namespace vantorelle {
namespace {

constexpr double kZ95 = 1.96;
constexpr double kFailureRateFloor = 0.01;

constexpr std::string_view kNoGames = "one or both runs contain no completed anchor games";

// Whether even the largest difference two runs can show, everything against nothing, stays
// within the threshold at the largest spread a score or a rate can have, `quantile` times the
// standard error: the approximation has too few units to separate anything, and a spread
// estimated from one or two results that happen to agree would otherwise make any difference
// look certain.
bool too_few_to_separate(uint64_t units_b, uint64_t units_c, double quantile) {
  const double worst = 0.25 / static_cast<double>(units_b) + 0.25 / static_cast<double>(units_c);
  return quantile * std::sqrt(worst) >= 1.0;
}

// A score is as many independent units as the anchor completed pairs, else games.
uint64_t score_units(const ScoreSample& a) {
  return a.pentanomial ? a.pentanomial->pairs() : a.games;
}

// The standard error of a run's score, its spread taken as no less than its few units can hide:
// pairs that all ended alike show no spread, which says nothing of the next pair.
struct ScoreError {
  double error = 0.0;
  bool raised = false;  // the observed spread was below that least one
};

ScoreError floored_score_error(const ScoreSample& a) {
  const uint64_t units = score_units(a);
  const double least =
      std::sqrt(least_unit_variance(units, a.pentanomial.has_value()) / static_cast<double>(units));
  const double observed = score_error(a);
  return observed < least ? ScoreError{least, true} : ScoreError{observed, false};
}

// What the score's threshold rests on beyond the spreads observed, for its detail.
std::string raised_spread_note(const ScoreSample& b, const ScoreError& eb, const ScoreSample& c,
                               const ScoreError& ec) {
  if (!eb.raised && !ec.raised) return "";
  const std::string_view which = eb.raised && ec.raised ? "both runs'"
                                 : eb.raised            ? "the baseline's"
                                                        : "the current run's";
  const bool pairs = (eb.raised ? b : c).pentanomial.has_value();
  return fmt::format(", with the spread of {} {} raised to the least that so few can hide", which,
                     pairs ? "pairs" : "games");
}

// The score of two samples: inconclusive when too few units separate nothing, else judged at 95%
// against the spread of the units.
ComparisonSignal judged_score(const ScoreSample& b, const ScoreSample& c) {
  const uint64_t units_b = score_units(b);
  const uint64_t units_c = score_units(c);
  // The spread comes from the units themselves: with few of them it is uncertain too.
  const double quantile = units_b == 0 || units_c == 0 ? std::numeric_limits<double>::infinity()
                                                       : student_t95(units_b + units_c - 2);
  if (units_b == 0 || units_c == 0 || too_few_to_separate(units_b, units_c, quantile)) {
    return inconclusive_signal(
        Metric::Score,
        fmt::format("too few games to separate anything: {} and {} games cannot tell "
                    "all wins from all losses at 95%",
                    b.games, c.games),
        "too few games");
  }
  const ScoreError eb = floored_score_error(b);
  const ScoreError ec = floored_score_error(c);
  double threshold = quantile * std::sqrt(eb.error * eb.error + ec.error * ec.error);
  return judged_signal(Metric::Score, b.score, c.score, threshold, Better::Higher,
                       fmt::format("independent-run 95% score-difference threshold is {:.4f}{}",
                                   threshold, raised_spread_note(b, eb, c, ec)));
}

// "the anchor lost 3 and its opponent 1 of 16 baseline games on time, ...".
std::string time_losses_text(const RunAnalysis& b, const RunAnalysis& c) {
  const auto run_text = [](const RunAnalysis& a, std::string_view label) {
    return fmt::format("the anchor lost {} and its opponents {} of {} {} games on time",
                       a.failures.time_losses, a.opponent_time_losses, a.games, label);
  };
  return fmt::format("{}; {}", run_text(b, "baseline"), run_text(c, "current"));
}

bool any_time_losses(const RunAnalysis& a) {
  return a.failures.time_losses + a.opponent_time_losses > 0;
}

// The score of runs whose games lost on time leave too few others to judge it by: a score
// judged on games no one played to their end says nothing of the anchor.
ComparisonSignal left_too_few_by_time_losses(const RunAnalysis& b, const RunAnalysis& c) {
  const uint64_t left_b = b.without_time_losses.games;
  const uint64_t left_c = c.without_time_losses.games;
  if (left_b == 0 || left_c == 0) {
    const std::string_view which = left_b == 0 && left_c == 0 ? "either run"
                                   : left_b == 0              ? "the baseline run"
                                                              : "the current run";
    return inconclusive_signal(
        Metric::Score,
        fmt::format("no game of {} ended without a loss on time, so no game played to its end "
                    "is left to judge the score by: {}",
                    which, time_losses_text(b, c)),
        fmt::format("every game of {} was lost on time",
                    left_b == 0 && left_c == 0 ? "both runs" : which));
  }
  return inconclusive_signal(
      Metric::Score,
      fmt::format("the games lost on time leave too few to judge the score by: {}, which leave "
                  "{} and {} games",
                  time_losses_text(b, c), left_b, left_c),
      "the games lost on time leave too few to judge it");
}

// A busy machine makes time losses, and a few of them move a short run's score by more than
// its spread: a score counts only when the games no one lost on time can judge it too, and a
// changed one only when it holds on them.
ComparisonSignal holding_without_time_losses(ComparisonSignal all, const RunAnalysis& b,
                                             const RunAnalysis& c) {
  if (all.status == SignalStatus::Inconclusive || (!any_time_losses(b) && !any_time_losses(c))) {
    return all;
  }
  const ComparisonSignal rest = judged_score(b.without_time_losses, c.without_time_losses);
  if (rest.status == SignalStatus::Inconclusive) return left_too_few_by_time_losses(b, c);
  const bool moved = all.status == SignalStatus::Regressed || all.status == SignalStatus::Improved;
  if (!moved) return all;
  if (rest.status == all.status) {
    all.detail += fmt::format(
        ", and the change holds on the games not lost on time ({}, "
        "which leave {} and {} games)",
        time_losses_text(b, c), b.without_time_losses.games, c.without_time_losses.games);
    return all;
  }
  return inconclusive_signal(
      Metric::Score,
      fmt::format("the score {} by {:.4f} beyond the threshold of {:.4f}, but the games lost on "
                  "time could account for it: {}; on the {} and {} games not lost on time it is "
                  "{}",
                  all.status == SignalStatus::Regressed ? "fell" : "rose", std::abs(*all.delta),
                  *all.threshold, time_losses_text(b, c), b.without_time_losses.games,
                  c.without_time_losses.games, status_word(rest.status)),
      "time losses could account for its change");
}

ComparisonSignal score_signal(const RunAnalysis& b, const RunAnalysis& c,
                              const EngineChanges& changes) {
  if (b.games == 0 || c.games == 0) return inconclusive_signal(Metric::Score, kNoGames, "no games");
  if (changes.anchor_changed_during_run()) return changed_during_run_signal(Metric::Score, changes);
  // The same anchor scores otherwise against another opponent: the score would judge the
  // opponent.
  if (changes.opponent_changed()) {
    return inconclusive_signal(
        Metric::Score,
        fmt::format("a score against a changed opponent says nothing of the anchor: {}",
                    changes.opponent_change_text()),
        changes.opponent_change_note());
  }
  return holding_without_time_losses(judged_score(score_sample(b), score_sample(c)), b, c);
}

// Time losses are left out: a busy machine makes them as surely as a faulty engine, and they are
// reported apart.
uint64_t engine_failures(const RunAnalysis& a) {
  return a.failures.crashes + a.failures.illegal;
}

double failure_rate(const RunAnalysis& a) {
  return static_cast<double>(engine_failures(a)) / static_cast<double>(a.games);
}

ComparisonSignal failure_rate_signal(const RunAnalysis& b, const RunAnalysis& c) {
  if (b.games == 0 || c.games == 0) {
    return inconclusive_signal(Metric::FailureRate, kNoGames, "no games");
  }
  if (too_few_to_separate(b.games, c.games, kZ95)) {
    return inconclusive_signal(
        Metric::FailureRate,
        fmt::format("too few games to separate anything: {} and {} games cannot "
                    "tell no failure from a failure in every game at 95%",
                    b.games, c.games),
        "too few games");
  }
  const double rb = failure_rate(b);
  const double rc = failure_rate(c);
  // Failures are rare: the bound holds at a few of them, where the normal approximation calls
  // 4 failures in 100 games against none a regression on a chance of 6 in 100.
  const double margin = rate_difference_margin(engine_failures(b), b.games, engine_failures(c),
                                               c.games, kZ95, rc >= rb);
  const double threshold = std::max(margin, kFailureRateFloor);
  return judged_signal(
      Metric::FailureRate, rb, rc, threshold, Better::Lower,
      "engine-attributable failures (crashes, stalls, illegal moves; time losses counted "
      "apart), judged by 95% Wilson score intervals with a one-percentage-point floor");
}

// Runs of other participants or another format measure something else.
bool comparable(const RunAnalysis& b, const RunAnalysis& c) {
  return b.participants == c.participants && b.format == c.format;
}

}  // namespace

std::vector<ComparisonSignal> compute_comparison_signals(const RunAnalysis& baseline,
                                                         const RunAnalysis& current,
                                                         SameHardware same_hardware,
                                                         const EngineChanges& changes) {
  if (!comparable(baseline, current)) {
    constexpr std::string_view kDetail =
        "participant list or tournament format differs between runs";
    constexpr std::string_view kNote = "the runs' participants or format differ";
    return {inconclusive_signal(Metric::Score, kDetail, kNote),
            inconclusive_signal(Metric::Nps, kDetail, kNote),
            inconclusive_signal(Metric::FailureRate, kDetail, kNote)};
  }
  return {score_signal(baseline, current, changes),
          speed_signal(baseline, current, same_hardware, changes),
          failure_rate_signal(baseline, current)};
}

ComparisonSignal judged_signal(Metric metric, double baseline, double current, double threshold,
                               Better better, std::string detail) {
  double delta = current - baseline;
  SignalStatus status = SignalStatus::Stable;
  if (threshold < std::abs(delta)) {
    bool higher = delta > 0.0;
    status =
        higher == (better == Better::Higher) ? SignalStatus::Improved : SignalStatus::Regressed;
  }
  return {metric, status, baseline, current, delta, threshold, std::move(detail)};
}

ComparisonSignal judged_log_signal(Metric metric, double baseline, double current,
                                   double log_threshold, std::string detail) {
  SignalStatus status = SignalStatus::Stable;
  const double change = std::log(current / baseline);
  if (std::abs(change) > log_threshold) {
    status = change > 0.0 ? SignalStatus::Improved : SignalStatus::Regressed;
  }
  ComparisonSignal signal{metric,        status,           baseline, current, current - baseline,
                          log_threshold, std::move(detail)};
  signal.lower = baseline * std::exp(-log_threshold);
  signal.upper = baseline * std::exp(log_threshold);
  return signal;
}

ComparisonSignal changed_during_run_signal(Metric metric, const EngineChanges& changes) {
  const std::string_view label = metric_label(metric);
  return inconclusive_signal(
      metric,
      fmt::format("{}: the {} of a run that played the anchor from more than one program is the "
                  "{} of none of them",
                  changes.anchor_binary->text, label, label),
      "the anchor's binary changed during a run");
}

ComparisonSignal inconclusive_signal(Metric metric, std::string_view detail,
                                     std::string_view note) {
  return {metric,           SignalStatus::Inconclusive, {}, {}, {}, {}, std::string(detail),
          std::string(note)};
}

std::string_view status_word(SignalStatus status) {
  static constexpr std::array<std::string_view, 4> kNames = {"improved", "stable", "regressed",
                                                             "inconclusive"};
  return kNames[static_cast<size_t>(status)];
}

std::string_view metric_name(Metric metric) {
  static constexpr std::array<std::string_view, 3> kNames = {"score", "nps", "failure_rate"};
  return kNames[static_cast<size_t>(metric)];
}

std::string_view metric_label(Metric metric) {
  static constexpr std::array<std::string_view, 3> kLabels = {"score", "speed", "failure rate"};
  return kLabels[static_cast<size_t>(metric)];
}

void write_signal_status_json(json::Writer& w, SignalStatus status) {
  w.string(status_word(status));
}

void write_comparison_signal_json(json::Writer& w, const ComparisonSignal& signal) {
  w.begin_object();
  w.key("metric").string(metric_name(signal.metric));
  w.key("status");
  write_signal_status_json(w, signal.status);
  auto number = [&](std::string_view key, const std::optional<double>& value) {
    if (value) w.key(key).number(*value);
  };
  number("baseline", signal.baseline);
  number("current", signal.current);
  number("delta", signal.delta);
  number("threshold", signal.threshold);
  number("lower", signal.lower);
  number("upper", signal.upper);
  if (signal.floor) {
    w.key("floor").begin_object();
    w.key("name").string(signal.floor->name);
    w.key("value").number(signal.floor->value);
    w.end_object();
  }
  w.key("detail").string(signal.detail);
  w.end_object();
}

}  // namespace vantorelle
