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

ComparisonSignal score_signal(const RunAnalysis& b, const RunAnalysis& c,
                              const EngineChanges& changes) {
  if (b.games == 0 || c.games == 0) return inconclusive_signal("score", kNoGames, "no games");
  // The same anchor scores otherwise against another opponent: the score would judge the
  // opponent.
  if (changes.opponent_changed()) {
    return inconclusive_signal(
        "score",
        fmt::format("a score against a changed opponent says nothing of the anchor: {}",
                    changes.opponent_change_text()),
        changes.opponent_change_note());
  }
  const uint64_t units_b = score_units(b);
  const uint64_t units_c = score_units(c);
  // The spread comes from the units themselves: with few of them it is uncertain too.
  const double quantile = student_t95(units_b + units_c - 2);
  if (too_few_to_separate(units_b, units_c, quantile)) {
    return inconclusive_signal(
        "score",
        fmt::format("too few games to separate anything: {} and {} games cannot tell "
                    "all wins from all losses at 95%",
                    b.games, c.games),
        "too few games");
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

// The relative speeds a run's searches allow when every timed move's time was off by the most
// the millisecond clock can be off, 1 ms either way; nothing when a side's moves could all have
// taken no time at all.
struct ClockRange {
  double low = 0.0;
  double high = 0.0;
};

std::optional<ClockRange> clock_range(const SpeedStats& speed) {
  const auto& [nodes, time_ms, opponent_nodes, opponent_time_ms] = speed.relative_totals;
  const auto moves = static_cast<double>(speed.relative_moves);
  const auto opponent_moves = static_cast<double>(speed.relative_opponent_moves);
  if (time_ms <= moves || opponent_time_ms <= opponent_moves) return std::nullopt;
  const double slowest = nodes / (time_ms + moves);
  const double fastest = nodes / (time_ms - moves);
  const double opponent_slowest = opponent_nodes / (opponent_time_ms + opponent_moves);
  const double opponent_fastest = opponent_nodes / (opponent_time_ms - opponent_moves);
  return ClockRange{slowest / opponent_fastest, fastest / opponent_slowest};
}

// Whether the relative speed changed by more than 5% even at the clock's worst: a change the
// clock cannot make is measured, however short the searches.
bool beyond_the_clock(const std::optional<ClockRange>& b, const std::optional<ClockRange>& c) {
  if (!b || !c) return false;
  return c->high < (1.0 - kNpsPracticalFraction) * b->low ||
         c->low > (1.0 + kNpsPracticalFraction) * b->high;
}

std::string clock_range_text(const std::optional<ClockRange>& range) {
  if (!range) return "anything";
  return fmt::format("{:.3f} to {:.3f}", range->low, range->high);
}

ComparisonSignal too_short_signal(const SpeedStats& b, const SpeedStats& c,
                                  const std::optional<ClockRange>& rb,
                                  const std::optional<ClockRange>& rc) {
  return inconclusive_signal(
      "nps",
      fmt::format("searches too short for the millisecond clock to measure a 5% speed change, "
                  "even summed over a run: the anchor searched {} ms in {} timed moves in the "
                  "baseline and {} ms in {} in the current run, and with each move's time off "
                  "by up to 1 ms its speed relative to the opponent's could be {} in the "
                  "baseline and {} in the current run",
                  b.time_ms, b.samples, c.time_ms, c.samples, clock_range_text(rb),
                  clock_range_text(rc)),
      "searches too short for the clock");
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

// A change within the practical 5% is stable when the spread is below it; above it, a change
// within the spread is not measured at all and one beyond it is judged against the spread.
ComparisonSignal judged_relative_speed(const RunAnalysis& b, const RunAnalysis& c,
                                       const RelativeSpeed& rb, const RelativeSpeed& rc) {
  constexpr std::string_view kMeasure =
      "speed relative to the opponent's in the same games, which cancels the machine's load,";
  const double spread = kSpeedZ * std::sqrt(rb.variance + rc.variance);
  const std::string games =
      fmt::format("{} and {} games, whose relative speeds give a spread of {:.4f}",
                  b.speed.relative_games, c.speed.relative_games, spread);
  const double practical = kNpsPracticalFraction * std::abs(rb.value);
  if (spread <= practical) {
    return judged("nps", rb.value, rc.value, practical, Better::Higher,
                  fmt::format("{} with a 5% practical threshold, above the 99% spread of {}",
                              kMeasure, games));
  }
  if (std::abs(rc.value - rb.value) <= spread) {
    return inconclusive_signal(
        "nps",
        fmt::format("relative speeds vary too much from game to game to measure a 5% speed "
                    "change: {}",
                    games),
        "relative speeds vary too much");
  }
  return judged("nps", rb.value, rc.value, spread, Better::Higher,
                fmt::format("{} beyond the 99% spread of {}", kMeasure, games));
}

// A moved relative speed charged to the anchor names what changed of it; with nothing of the
// anchor changed (and the opponent the same), only the machine moved it, and it is not judged.
ComparisonSignal attributed_speed(ComparisonSignal signal, const EngineChanges& changes) {
  const bool moved =
      signal.status == SignalStatus::Regressed || signal.status == SignalStatus::Improved;
  if (!moved) return signal;
  if (changes.anchor_changed()) {
    signal.detail += fmt::format("; the anchor changed: {}", changes.anchor_change_text());
    return signal;
  }
  const double base = std::abs(*signal.baseline);
  const std::string moved_text =
      fmt::format("speed relative to the opponent's {} by {:.1f}%",
                  signal.status == SignalStatus::Regressed ? "fell" : "rose",
                  base > 0.0 ? 100.0 * std::abs(*signal.delta) / base : 0.0);
  if (changes.binaries_known_same()) {
    return inconclusive_signal(
        "nps",
        fmt::format("{}, but neither engine changed in configuration or binary: the machine, not "
                    "the anchor, moved it",
                    moved_text),
        "neither engine changed");
  }
  return inconclusive_signal(
      "nps",
      fmt::format("{} with no performance-relevant field of the anchor changed and its binary "
                  "not known to differ ({}): nothing known of the anchor moved it",
                  moved_text,
                  changes.anchor_binary ? changes.anchor_binary->text
                                        : std::string("its binary is unknown")),
      "no change of the anchor is known");
}

ComparisonSignal nps_signal(const RunAnalysis& b, const RunAnalysis& c, SameHardware same_hardware,
                            const EngineChanges& changes) {
  if (same_hardware != true) {
    return inconclusive_signal("nps", "captured hardware classes do not match",
                               same_hardware ? "the hardware differs" : "the hardware is unknown");
  }
  if (!b.speed.nps || !c.speed.nps) {
    return inconclusive_signal("nps", "one or both runs lack timed node samples",
                               "no timed moves");
  }
  if (b.speed.timed_games < kMinSpeedGames || c.speed.timed_games < kMinSpeedGames) {
    return inconclusive_signal("nps",
                               "at least 10 ended games with timed moves are required per run",
                               "too few timed games");
  }
  // The machine's load between runs is cancelled only by a control inside each run, an engine of
  // the same games that is the same in both runs: the opponent. The anchor's own speed moves
  // with the load by more than an engine's change does, and no spread inside a run bounds it.
  if (changes.opponent_changed()) {
    return inconclusive_signal(
        "nps",
        fmt::format("{}: the speed relative to a changed opponent would judge the opponent, and "
                    "with no engine of the games the same in both runs nothing cancels the "
                    "machine's load, which moves the anchor's own speed as much as the engine",
                    changes.opponent_change_text()),
        changes.opponent_change_note());
  }
  const auto rb = measured_relative_speed(b.speed);
  const auto rc = measured_relative_speed(c.speed);
  if (!rb || !rc) {
    return inconclusive_signal(
        "nps",
        "the opponents report no search speed in at least 10 games of each run: the anchor's "
        "own speed measures the machine's load as much as the engine",
        "the opponents report no search speed");
  }
  const SpeedStats& bs = b.speed;
  const SpeedStats& cs = c.speed;
  if (too_short_for_the_clock({clock_share(bs.relative_moves, bs.relative_totals[1]),
                               clock_share(bs.relative_opponent_moves, bs.relative_totals[3]),
                               clock_share(cs.relative_moves, cs.relative_totals[1]),
                               clock_share(cs.relative_opponent_moves, cs.relative_totals[3])})) {
    const auto range_b = clock_range(bs);
    const auto range_c = clock_range(cs);
    if (!beyond_the_clock(range_b, range_c)) return too_short_signal(bs, cs, range_b, range_c);
  }
  return attributed_speed(judged_relative_speed(b, c, *rb, *rc), changes);
}

// Time losses are left out: a busy machine makes them as surely as a faulty engine, and they are
// reported apart.
double failure_rate(const RunAnalysis& a) {
  const auto& f = a.failures;
  return static_cast<double>(f.crashes + f.illegal) / static_cast<double>(a.games);
}

ComparisonSignal failure_rate_signal(const RunAnalysis& b, const RunAnalysis& c) {
  if (b.games == 0 || c.games == 0) {
    return inconclusive_signal("failure_rate", kNoGames, "no games");
  }
  if (too_few_to_separate(b.games, c.games, kZ95)) {
    return inconclusive_signal(
        "failure_rate",
        fmt::format("too few games to separate anything: {} and {} games cannot "
                    "tell no failure from a failure in every game at 95%",
                    b.games, c.games),
        "too few games");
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

std::vector<ComparisonSignal> compute_comparison_signals(const RunAnalysis& baseline,
                                                         const RunAnalysis& current,
                                                         SameHardware same_hardware,
                                                         const EngineChanges& changes) {
  if (!comparable(baseline, current)) {
    constexpr std::string_view kDetail =
        "participant list or tournament format differs between runs";
    constexpr std::string_view kNote = "the runs' participants or format differ";
    return {inconclusive_signal("score", kDetail, kNote),
            inconclusive_signal("nps", kDetail, kNote),
            inconclusive_signal("failure_rate", kDetail, kNote)};
  }
  return {score_signal(baseline, current, changes),
          nps_signal(baseline, current, same_hardware, changes),
          failure_rate_signal(baseline, current)};
}

ComparisonSignal inconclusive_signal(std::string_view metric, std::string_view detail,
                                     std::string_view note) {
  return {std::string(metric), SignalStatus::Inconclusive, {}, {}, {}, {}, std::string(detail),
          std::string(note)};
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
