#include "diagnostics/comparison_signals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "diagnostics/score_spread.hpp"

namespace vantorelle {
namespace {

constexpr double kZ95 = 1.96;
// Speed is judged at 99 %: its spread is estimated from a few dozen games of each run, and a
// machine's load drifts between runs beyond what one run's games show.
constexpr double kSpeedZ = 2.576;
constexpr double kNpsPracticalFraction = 0.05;
constexpr double kFailureRateFloor = 0.01;
constexpr uint64_t kMinSpeedGames = 10;

constexpr std::string_view kNoGames = "one or both runs contain no completed anchor games";

enum class Better { Higher, Lower };

// Stable within the threshold, else improved or regressed by the direction of the change.
ComparisonSignal judged(std::string_view metric, double baseline, double current, double threshold,
                        Better better, std::string detail) {
  double delta = current - baseline;
  SignalStatus status = SignalStatus::Stable;
  if (threshold < std::abs(delta)) {
    bool higher = delta > 0.0;
    status =
        higher == (better == Better::Higher) ? SignalStatus::Improved : SignalStatus::Regressed;
  }
  return {std::string(metric), status, baseline, current, delta, threshold, std::move(detail)};
}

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
uint64_t score_units(const RunAnalysis& a) {
  return a.pentanomial ? a.pentanomial->pairs() : a.games;
}

// The standard error of a run's score, its spread taken as no less than its few units can hide:
// pairs that all ended alike show no spread, which says nothing of the next pair.
struct ScoreError {
  double error = 0.0;
  bool raised = false;  // the observed spread was below that least one
};

ScoreError floored_score_error(const RunAnalysis& a) {
  const uint64_t units = score_units(a);
  const double least =
      std::sqrt(least_unit_variance(units, a.pentanomial.has_value()) / static_cast<double>(units));
  const double observed = anchor_score_error(a);
  return observed < least ? ScoreError{least, true} : ScoreError{observed, false};
}

// What the score's threshold rests on beyond the spreads observed, for its detail.
std::string raised_spread_note(const RunAnalysis& b, const ScoreError& eb, const RunAnalysis& c,
                               const ScoreError& ec) {
  if (!eb.raised && !ec.raised) return "";
  const std::string_view which = eb.raised && ec.raised ? "both runs'"
                                 : eb.raised            ? "the baseline's"
                                                        : "the current run's";
  const bool pairs = (eb.raised ? b : c).pentanomial.has_value();
  return fmt::format(", with the spread of {} {} raised to the least that so few can hide", which,
                     pairs ? "pairs" : "games");
}

ComparisonSignal score_signal(const RunAnalysis& b, const RunAnalysis& c) {
  if (b.games == 0 || c.games == 0) return inconclusive_signal("score", kNoGames);
  const uint64_t units_b = score_units(b);
  const uint64_t units_c = score_units(c);
  // The spread comes from the units themselves: with few of them it is uncertain too.
  const double quantile = student_t95(units_b + units_c - 2);
  if (too_few_to_separate(units_b, units_c, quantile)) {
    return inconclusive_signal(
        "score", fmt::format("too few games to separate anything: {} and {} games cannot tell "
                             "all wins from all losses at 95%",
                             b.games, c.games));
  }
  const ScoreError eb = floored_score_error(b);
  const ScoreError ec = floored_score_error(c);
  double threshold = quantile * std::sqrt(eb.error * eb.error + ec.error * ec.error);
  return judged("score", b.score, c.score, threshold, Better::Higher,
                fmt::format("independent-run 95% score-difference threshold is {:.4f}{}",
                            threshold, raised_spread_note(b, eb, c, ec)));
}

// Search times are whole milliseconds: each move's time is off by up to one, independently of
// the next one's, so a time summed over a run's moves is off by about the square root of their
// count, whatever their length. This is that error over the summed time, for one side.
double clock_share(uint64_t moves, double time_ms) {
  return std::sqrt(static_cast<double>(moves)) / time_ms;
}

// Whether the millisecond clock blurs the summed times of these sides more than a 5% change.
bool too_short_for_the_clock(std::initializer_list<double> shares) {
  double squares = 0.0;
  for (double share : shares) squares += share * share;
  return kSpeedZ * std::sqrt(squares) > kNpsPracticalFraction;
}

ComparisonSignal too_short_signal(const SpeedStats& b, const SpeedStats& c) {
  return inconclusive_signal(
      "nps", fmt::format("searches too short for the millisecond clock to measure a 5% speed "
                         "change, even summed over a run: the anchor searched {} ms in {} timed "
                         "moves in the baseline and {} ms in {} in the current run",
                         b.time_ms, b.samples, c.time_ms, c.samples));
}

// The variance of a ratio estimate (nodes per second, from node and time sums) over `count`
// independent units from the spread of the units around that ratio.
double ratio_variance(double count, double nodes, double time_ms, double nodes_squared,
                      double time_squared, double nodes_by_time) {
  const double mean_time = time_ms / count;
  const double ratio = nodes / time_ms;
  const double residuals =
      std::max(nodes_squared - 2.0 * ratio * nodes_by_time + ratio * ratio * time_squared, 0.0);
  return 1e6 * residuals / (count * (count - 1.0) * mean_time * mean_time);
}

// The variance of a run's speed with its games as the units: single moves of one game are not
// independent (they share its positions and the machine's load while it was played), so a spread
// taken from moves passes a change of load between runs for a change of the engine.
double game_nps_variance(const SpeedStats& speed) {
  return ratio_variance(static_cast<double>(speed.timed_games),
                        static_cast<double>(speed.game_nodes),
                        static_cast<double>(speed.game_time_ms), speed.game_nodes_squared,
                        speed.game_time_squared, speed.game_nodes_by_time);
}

// The anchor's speed relative to its opponents' over a run (each side's nodes over its time,
// summed over the games) and the variance of that figure, from the spread of its games; nothing
// with fewer than the games a spread needs.
struct RelativeSpeed {
  double value = 0.0;
  double variance = 0.0;
};

std::optional<RelativeSpeed> measured_relative_speed(const SpeedStats& speed) {
  if (speed.relative_games < kMinSpeedGames) return std::nullopt;
  // The logarithm of the figure, linearised in the four totals: each game's share of them
  // varies with its positions and the machine's load, and that spread is the figure's.
  const auto& totals = speed.relative_totals;
  const std::array<double, 4> gradient = {1.0 / totals[0], -1.0 / totals[1], -1.0 / totals[2],
                                          1.0 / totals[3]};
  double spread = 0.0;
  size_t product = 0;
  for (size_t i = 0; i < gradient.size(); ++i) {
    for (size_t j = i; j < gradient.size(); ++j) {
      const double weight = i == j ? 1.0 : 2.0;
      spread += weight * gradient[i] * gradient[j] * speed.relative_products[product++];
    }
  }
  const auto n = static_cast<double>(speed.relative_games);
  const double log_variance = std::max(spread, 0.0) * n / (n - 1.0);
  const double value = *relative_speed(speed);
  return RelativeSpeed{value, value * value * log_variance};
}

// What a speed figure is and what it rests on, as its signal's detail says.
struct SpeedBasis {
  std::string_view measure;  // "... with a 5% practical threshold" / "... beyond the 99% spread"
  std::string_view varying;  // what varies too much when the spread hides a 5% change
  std::string games;
};

// A change within the practical 5% is stable when the spread is below it; above it, a change
// within the spread is not measured at all and one beyond it is judged against the spread.
ComparisonSignal judged_speed(double b, double c, double spread, const SpeedBasis& basis) {
  const double practical = kNpsPracticalFraction * std::abs(b);
  if (spread <= practical) {
    return judged("nps", b, c, practical, Better::Higher,
                  fmt::format("{} with a 5% practical threshold, above the 99% spread of {}",
                              basis.measure, basis.games));
  }
  if (std::abs(c - b) <= spread) {
    return inconclusive_signal(
        "nps", fmt::format("{} vary too much from game to game to measure a 5% speed change: {}",
                           basis.varying, basis.games));
  }
  return judged("nps", b, c, spread, Better::Higher,
                fmt::format("{} beyond the 99% spread of {}", basis.measure, basis.games));
}

// The changed fields of the opponents, as a detail names them.
std::string changed_fields_text(const std::vector<std::string>& fields) {
  if (fields.size() == 1) return fields.front();
  return fmt::format("{} and {} more", fields.front(), fields.size() - 1);
}

ComparisonSignal nps_signal(const RunAnalysis& b, const RunAnalysis& c, SameHardware same_hardware,
                            const std::vector<std::string>& opponent_changes) {
  if (same_hardware != true) {
    return inconclusive_signal("nps", "captured hardware classes do not match");
  }
  if (!b.speed.nps || !c.speed.nps) {
    return inconclusive_signal("nps", "one or both runs lack timed node samples");
  }
  if (b.speed.timed_games < kMinSpeedGames || c.speed.timed_games < kMinSpeedGames) {
    return inconclusive_signal("nps",
                               "at least 10 ended games with timed moves are required per run");
  }
  // The machine's load between runs is cancelled only by a control inside each run: the
  // opponent, whose moves meet the same load in the same games.
  // The opponent is that control only while it is the same in both runs.
  const auto rb = opponent_changes.empty() ? measured_relative_speed(b.speed) : std::nullopt;
  const auto rc = opponent_changes.empty() ? measured_relative_speed(c.speed) : std::nullopt;
  if (rb && rc) {
    const SpeedStats& bs = b.speed;
    const SpeedStats& cs = c.speed;
    if (too_short_for_the_clock({clock_share(bs.relative_moves, bs.relative_totals[1]),
                                 clock_share(bs.relative_opponent_moves, bs.relative_totals[3]),
                                 clock_share(cs.relative_moves, cs.relative_totals[1]),
                                 clock_share(cs.relative_opponent_moves, cs.relative_totals[3])})) {
      return too_short_signal(bs, cs);
    }
    const double spread = kSpeedZ * std::sqrt(rb->variance + rc->variance);
    return judged_speed(
        rb->value, rc->value, spread,
        {"speed relative to the opponent's in the same games, which cancels the machine's load,",
         "relative speeds",
         fmt::format("{} and {} games, whose relative speeds give a spread of {:.4f}",
                     b.speed.relative_games, c.speed.relative_games, spread)});
  }
  if (too_short_for_the_clock(
          {clock_share(b.speed.samples, static_cast<double>(b.speed.time_ms)),
           clock_share(c.speed.samples, static_cast<double>(c.speed.time_ms))})) {
    return too_short_signal(b.speed, c.speed);
  }
  const double spread =
      kSpeedZ * std::sqrt(game_nps_variance(b.speed) + game_nps_variance(c.speed));
  const std::string measure =
      opponent_changes.empty()
          ? std::string("same-hardware throughput")
          : fmt::format("the anchor's own same-hardware throughput, since the opponent's {} "
                        "changed and the speed relative to it would judge the opponent,",
                        changed_fields_text(opponent_changes));
  return judged_speed(*b.speed.nps, *c.speed.nps, spread,
                      {measure, "speeds",
                       fmt::format("{} and {} games, whose speeds give a spread of {:.0f} nps",
                                   b.speed.timed_games, c.speed.timed_games, spread)});
}

// Time losses are left out: a busy machine makes them as surely as a faulty engine, and they are
// reported apart.
double failure_rate(const RunAnalysis& a) {
  const auto& f = a.failures;
  return static_cast<double>(f.crashes + f.illegal) / static_cast<double>(a.games);
}

ComparisonSignal failure_rate_signal(const RunAnalysis& b, const RunAnalysis& c) {
  if (b.games == 0 || c.games == 0) return inconclusive_signal("failure_rate", kNoGames);
  if (too_few_to_separate(b.games, c.games, kZ95)) {
    return inconclusive_signal(
        "failure_rate", fmt::format("too few games to separate anything: {} and {} games cannot "
                                    "tell no failure from a failure in every game at 95%",
                                    b.games, c.games));
  }
  double rb = failure_rate(b);
  double rc = failure_rate(c);
  double spread = rb * (1.0 - rb) / static_cast<double>(b.games) +
                  rc * (1.0 - rc) / static_cast<double>(c.games);
  double threshold = std::max(kZ95 * std::sqrt(spread), kFailureRateFloor);
  return judged("failure_rate", rb, rc, threshold, Better::Lower,
                "engine-attributable failures (crashes, stalls, illegal moves; time losses counted "
                "apart) with a 95%/one-percentage-point floor");
}

// Runs of other participants or another format measure something else.
bool comparable(const RunAnalysis& b, const RunAnalysis& c) {
  return b.participants == c.participants && b.format == c.format;
}

}  // namespace

std::vector<ComparisonSignal> compute_comparison_signals(
    const RunAnalysis& baseline, const RunAnalysis& current, SameHardware same_hardware,
    const std::vector<std::string>& opponent_changes) {
  if (!comparable(baseline, current)) {
    constexpr std::string_view kDetail =
        "participant list or tournament format differs between runs";
    return {inconclusive_signal("score", kDetail), inconclusive_signal("nps", kDetail),
            inconclusive_signal("failure_rate", kDetail)};
  }
  return {score_signal(baseline, current), nps_signal(baseline, current, same_hardware, opponent_changes),
          failure_rate_signal(baseline, current)};
}

ComparisonSignal inconclusive_signal(std::string_view metric, std::string_view detail) {
  return {std::string(metric), SignalStatus::Inconclusive, {}, {}, {}, {}, std::string(detail)};
}

void write_signal_status_json(json::Writer& w, SignalStatus status) {
  static constexpr std::array<std::string_view, 4> kNames = {"improved", "stable", "regressed",
                                                             "inconclusive"};
  w.string(kNames[static_cast<size_t>(status)]);
}

void write_comparison_signal_json(json::Writer& w, const ComparisonSignal& signal) {
  w.begin_object();
  w.key("metric").string(signal.metric);
  w.key("status");
  write_signal_status_json(w, signal.status);
  auto number = [&](std::string_view key, const std::optional<double>& value) {
    if (value) w.key(key).number(*value);
  };
  number("baseline", signal.baseline);
  number("current", signal.current);
  number("delta", signal.delta);
  number("threshold", signal.threshold);
  w.key("detail").string(signal.detail);
  w.end_object();
}

}  // namespace vantorelle
