#include "diagnostics/speed_signal.hpp"

#include <fmt/format.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

namespace vantorelle {
namespace {

// Speed is judged at 99 %: its spread is estimated from a few dozen games of each run.
constexpr double kSpeedZ = 2.576;
constexpr double kNpsPracticalFraction = 0.05;

// What two runs of the same engines differ by in nodes per CPU-second beyond what their games
// show, measured with two Stockfish processes alternating fixed-node searches (40 a side a
// sitting, each process's CPU read from /proc; bench/cpu_speed_spread.py): at loads of 20 to 40 on
// 8 cores the sittings differed relative to each other by under 1 %; at loads near 80 by up to 1.6
// times the standard error their own searches gave. Six 16-game matches of 1000-node searches
// beside 16 busy loops on 8 cores moved their relative speed by a standard deviation of 0.025
// between runs, against standard errors of 0.017 to 0.035 within each: the games' own spread
// accounts for most of it, and counting their variance one and a half times covers the rest. An
// engine's own speed, which the machine's frequency and the caches it shares with the load move
// as well, differs by about 5 % beyond that. Standard deviations of the logarithm, per run.
constexpr double kGameVarianceBetweenRuns = 1.5;
constexpr double kRelativeCpuRunFloor = 0.01;
constexpr double kOwnCpuRunFloor = 0.05;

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

std::optional<ClockRange> clock_range(const PairedSpeedSums& sums) {
  const auto& [nodes, time_ms, opponent_nodes, opponent_time_ms] = sums.totals;
  const auto moves = static_cast<double>(sums.moves[0]);
  const auto opponent_moves = static_cast<double>(sums.moves[1]);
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

// A speed over a run and the variance of its logarithm, from the spread of its games.
struct SpeedFigure {
  double value = 0.0;
  double log_variance = 0.0;
  uint64_t games = 0;
};

template <size_t Terms>
SpeedFigure figure_of(const SpeedSums<Terms>& sums, double scale = 1.0) {
  return {*speed_of(sums) * scale, log_speed_variance(sums), sums.games};
}

// How a judged speed is told: what was measured, what its spread is made of, and what a change
// within a spread wider than 5% says.
struct SpeedTexts {
  std::string measure;      // "speed relative to the opponent's in the same games, ..."
  std::string_view spread;  // "whose relative speeds give a spread of"
  std::string varies;       // "relative speeds vary too much from game to game"
  std::string_view varies_note;
};

// A change within the practical 5% is stable when the spread is below it; above it, a change
// within the spread is not measured at all and one beyond it is judged against the spread.
ComparisonSignal judged_against_spread(const SpeedFigure& b, const SpeedFigure& c,
                                       double log_spread, const SpeedTexts& texts) {
  const double spread = log_spread * std::abs(b.value);
  const std::string games =
      fmt::format("{} and {} games, {} {:.4f}", b.games, c.games, texts.spread, spread);
  const double practical = kNpsPracticalFraction * std::abs(b.value);
  if (spread <= practical) {
    return judged_signal(
        "nps", b.value, c.value, practical, Better::Higher,
        fmt::format("{}, with a 5% practical threshold, above the 99% spread of {}", texts.measure,
                    games));
  }
  if (std::abs(c.value - b.value) <= spread) {
    return inconclusive_signal(
        "nps", fmt::format("{} to measure a 5% speed change: {}", texts.varies, games),
        texts.varies_note);
  }
  return judged_signal("nps", b.value, c.value, spread, Better::Higher,
                       fmt::format("{}, beyond the 99% spread of {}", texts.measure, games));
}

// ---- Over the wall clock, where a run lacks CPU time ----

// `timed` says what the games counted have: "both sides timed their moves".
ComparisonSignal too_few_timed_games(std::string_view timed, uint64_t b_games, uint64_t c_games) {
  return inconclusive_signal(
      "nps",
      fmt::format("too few timed games: {} in {} and {} games, and at least 10 are required per "
                  "run",
                  timed, b_games, c_games),
      "too few timed games");
}

ComparisonSignal no_timed_moves() {
  return inconclusive_signal("nps", "one or both runs lack timed node samples", "no timed moves");
}

// The anchor's speed relative to its opponents' over a run, with the spread of its games alone:
// the opponent in the same games bears the machine's load as the anchor does.
ComparisonSignal judged_wall_speed(const SpeedStats& b, const SpeedStats& c) {
  const SpeedFigure rb = figure_of(b.relative);
  const SpeedFigure rc = figure_of(c.relative);
  return judged_against_spread(
      rb, rc, kSpeedZ * std::sqrt(rb.log_variance + rc.log_variance),
      {"speed relative to the opponent's in the same games, which cancels the machine's load",
       "whose relative speeds give a spread of", "relative speeds vary too much from game to game",
       "relative speeds vary too much"});
}

// A moved relative speed charged to the anchor names what changed of it; with nothing of the
// anchor known to have changed (and the opponent the same), the wall clock cannot tell the
// machine's load from the anchor, and it is not judged.
ComparisonSignal attributed_wall_speed(ComparisonSignal signal, const EngineChanges& changes) {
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
        fmt::format("{}, but neither engine changed in configuration, binary or name, and over "
                    "the wall clock the machine's load cannot be told from the engine's speed",
                    moved_text),
        "no change of either engine is recorded");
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

ComparisonSignal wall_speed_signal(const RunAnalysis& b, const RunAnalysis& c,
                                   const EngineChanges& changes) {
  if (!b.speed.nps || !c.speed.nps) return no_timed_moves();
  if (b.speed.timed_games < kMinSpeedGames || c.speed.timed_games < kMinSpeedGames) {
    return inconclusive_signal("nps",
                               "at least 10 ended games with timed moves are required per run",
                               "too few timed games");
  }
  // Over the wall clock the machine's load between runs is cancelled only by a control inside
  // each run, an engine of the same games that is the same in both runs: the opponent.
  if (changes.opponent_changed()) {
    return inconclusive_signal(
        "nps",
        fmt::format("{}: the speed relative to a changed opponent would judge the opponent, and "
                    "with no engine of the games the same in both runs nothing cancels the "
                    "machine's load, which moves the anchor's own speed as much as the engine",
                    changes.opponent_change_text()),
        changes.opponent_change_note());
  }
  const SpeedStats& bs = b.speed;
  const SpeedStats& cs = c.speed;
  if (bs.relative.games == 0 || cs.relative.games == 0) {
    return inconclusive_signal(
        "nps",
        "the opponents report no search speed: the anchor's own speed measures the machine's "
        "load as much as the engine",
        "the opponents report no search speed");
  }
  if (bs.relative.games < kMinSpeedGames || cs.relative.games < kMinSpeedGames) {
    return too_few_timed_games("both sides timed their moves", bs.relative.games,
                               cs.relative.games);
  }
  if (too_short_for_the_clock({clock_share(bs.relative.moves[0], bs.relative.totals[1]),
                               clock_share(bs.relative.moves[1], bs.relative.totals[3]),
                               clock_share(cs.relative.moves[0], cs.relative.totals[1]),
                               clock_share(cs.relative.moves[1], cs.relative.totals[3])})) {
    const auto range_b = clock_range(bs.relative);
    const auto range_c = clock_range(cs.relative);
    if (!beyond_the_clock(range_b, range_c)) return too_short_signal(bs, cs, range_b, range_c);
  }
  return attributed_wall_speed(judged_wall_speed(bs, cs), changes);
}

// Which run lacks the anchor's CPU time, for a detail.
std::string missing_cpu_text(const RunAnalysis& b, const RunAnalysis& c) {
  const bool in_b = b.speed.cpu.games == 0;
  const bool in_c = c.speed.cpu.games == 0;
  const std::string_view which = in_b && in_c ? "neither run records"
                                 : in_b       ? "the baseline run records no"
                                              : "the current run records no";
  return fmt::format("{} CPU time of {}'s searches", which, b.anchor);
}

// Today's judgement over the wall clock, saying why the CPU time was not used.
ComparisonSignal without_cpu_time(ComparisonSignal signal, const RunAnalysis& b,
                                  const RunAnalysis& c) {
  signal.detail +=
      fmt::format("; speed is taken over the wall clock, since {}", missing_cpu_text(b, c));
  if (!signal.note.empty()) signal.note += ", and no CPU time was recorded";
  return signal;
}

// ---- Over CPU time ----

// What a speed moved by that nothing recorded of the anchor explains, or what changed of it.
std::string cpu_attribution(const ComparisonSignal& signal, const EngineChanges& changes) {
  if (signal.status != SignalStatus::Regressed && signal.status != SignalStatus::Improved) {
    return "";
  }
  if (changes.anchor_changed()) {
    return fmt::format("; the anchor changed: {}", changes.anchor_change_text());
  }
  return "; nothing recorded of the anchor changed (its configuration, binary and name are the "
         "same), so what moved it lies behind its command, such as a wrapper's or an "
         "interpreter's program";
}

ComparisonSignal cpu_speed_signal(const RunAnalysis& b, const RunAnalysis& c,
                                  const EngineChanges& changes) {
  const SpeedStats& bs = b.speed;
  const SpeedStats& cs = c.speed;
  if (bs.cpu.games < kMinSpeedGames || cs.cpu.games < kMinSpeedGames) {
    return too_few_timed_games("the anchor's CPU time is recorded", bs.cpu.games, cs.cpu.games);
  }
  const bool relative = !changes.opponent_changed() && bs.cpu_relative.games >= kMinSpeedGames &&
                        cs.cpu_relative.games >= kMinSpeedGames;
  ComparisonSignal signal;
  if (relative) {
    const SpeedFigure rb = figure_of(bs.cpu_relative);
    const SpeedFigure rc = figure_of(cs.cpu_relative);
    const double log_spread =
        kSpeedZ * std::sqrt(kGameVarianceBetweenRuns * (rb.log_variance + rc.log_variance) +
                            2.0 * kRelativeCpuRunFloor * kRelativeCpuRunFloor);
    signal =
        judged_against_spread(rb, rc, log_spread,
                              {"nodes per CPU-second relative to the opponent's in the same games",
                               "whose spread, with what two runs differ by beyond their games, is",
                               "nodes per CPU-second relative to the opponent's vary too much",
                               "CPU speeds vary too much"});
  } else {
    // Nodes per CPU-microsecond, shown per second.
    const SpeedFigure ob = figure_of(bs.cpu, 1e6);
    const SpeedFigure oc = figure_of(cs.cpu, 1e6);
    const double log_spread =
        kSpeedZ * std::sqrt(kGameVarianceBetweenRuns * (ob.log_variance + oc.log_variance) +
                            2.0 * kOwnCpuRunFloor * kOwnCpuRunFloor);
    const std::string why =
        changes.opponent_changed()
            ? fmt::format(" (not relative to the opponent: {})", changes.opponent_change_text())
            : fmt::format(
                  " (not relative to the opponent, whose CPU time is recorded in {} and "
                  "{} of the games)",
                  bs.cpu_relative.games, cs.cpu_relative.games);
    signal = judged_against_spread(
        ob, oc, log_spread,
        {fmt::format("the anchor's own nodes per CPU-second{}", why),
         "whose spread, with what an engine's own speed differs by between runs, is",
         fmt::format("the anchor's own nodes per CPU-second{} vary between runs too much", why),
         "its own CPU speed varies too much between runs"});
  }
  signal.detail += cpu_attribution(signal, changes);
  return signal;
}

}  // namespace

ComparisonSignal speed_signal(const RunAnalysis& b, const RunAnalysis& c,
                              SameHardware same_hardware, const EngineChanges& changes) {
  if (same_hardware != true) {
    return inconclusive_signal("nps", "captured hardware classes do not match",
                               same_hardware ? "the hardware differs" : "the hardware is unknown");
  }
  const bool cpu_b = b.speed.cpu.games > 0;
  const bool cpu_c = c.speed.cpu.games > 0;
  if (cpu_b && cpu_c) return cpu_speed_signal(b, c, changes);
  // Searches timed by neither clock leave nothing to judge.
  if (!cpu_b && !cpu_c && (!b.speed.nps || !c.speed.nps)) return no_timed_moves();
  return without_cpu_time(wall_speed_signal(b, c, changes), b, c);
}

}  // namespace vantorelle
