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
// show, and where that holds. `bench/compare_load.py derive` computes each figure from the 375 runs
// recorded in bench/data/ (Stockfish at 1000 nodes a search, runs of 16, 64 and 96 games, beside
// 0 to 120 busy loops, 0.4 to 23 runnable processes a core in all: alone, with 2 threads, behind
// a python3 relay started by python3, by its own `#!` line and by a shell script with and without
// `exec`, behind a C relay, rebuilt in place, behind an unchanged wrapper, and against an
// opponent at another skill level; every setup played quiet and loaded). Under like load two
// runs' relative speeds differ by 3.8 times what their games' spread says, in the mean. Over
// every load, at most 1 in 100 pairs of the same engines of each setup, among the pairs of short
// runs and among those of long ones, and in every band of the engines' share of the machine,
// lies beyond its 99% spread with these floors (standard deviations of the logarithm, per run):
// 0.02 for the relative speed of a compiled command (the most an engine, a wrapper or a C relay
// in front of the engine needs, which no log tells apart: the relay's, between a quiet run and a
// loaded one), 0.055 where an interpreter runs in front of it (its own work weighs otherwise as
// the load slows the engine), 0.1775 for an engine's own speed (the machine's frequency, the
// caches it shares with the load): the most any band needs, that of the runs that got half a core
// and more (pooled over every band 0.1375 would do, but leave 4.4% of the pairs of 0.45 to 0.60
// and 2.2% of those above beyond). Below 0.05 CPU-seconds per wall-second of their searches the
// machine starved the engines: pairs with such a run need a wider floor for the own speed than
// the others need together; the relative speed of such pairs needs no floor wider than the others.
constexpr double kGameVarianceBetweenRuns = 3.8;
constexpr double kRelativeCpuRunFloor = 0.02;
constexpr double kInterpretedRelativeCpuRunFloor = 0.055;
constexpr double kOwnCpuRunFloor = 0.1775;
constexpr double kStarvedShare = 0.05;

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

// A speed judged against its spread that is still not judged: its figures, threshold and floor
// stay.
ComparisonSignal left_unjudged(ComparisonSignal signal, std::string detail, std::string_view note) {
  signal.status = SignalStatus::Inconclusive;
  signal.detail = std::move(detail);
  signal.note = note;
  return signal;
}

// An unjudged speed still gives both runs' figures, where they have them.
ComparisonSignal with_figures(ComparisonSignal signal, std::optional<double> b,
                              std::optional<double> c) {
  if (!b || !c) return signal;
  signal.baseline = *b;
  signal.current = *c;
  signal.delta = *c - *b;
  return signal;
}

ComparisonSignal too_short_signal(const SpeedStats& b, const SpeedStats& c,
                                  const std::optional<ClockRange>& rb,
                                  const std::optional<ClockRange>& rc) {
  const ComparisonSignal signal = inconclusive_signal(
      Metric::Nps,
      fmt::format("searches too short for the millisecond clock to measure a 5% speed change, "
                  "even summed over a run: the anchor searched {} ms in {} timed moves in the "
                  "baseline and {} ms in {} in the current run, and with each move's time off "
                  "by up to 1 ms its speed relative to the opponent's could be {} in the "
                  "baseline and {} in the current run",
                  b.time_ms, b.samples, c.time_ms, c.samples, clock_range_text(rb),
                  clock_range_text(rc)),
      "searches too short for the clock");
  return with_figures(signal, speed_of(b.relative), speed_of(c.relative));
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

// How a judged speed is told: what was measured, what its spread is made of, what a change
// within a spread wider than 5% says, and how its figures are written.
struct SpeedTexts {
  std::string measure;      // "speed relative to the opponent's in the same games, ..."
  std::string_view spread;  // "whose relative speeds give a spread of"
  std::string varies;       // "relative speeds vary too much from game to game"
  std::string_view varies_note;
  std::string_view figure = "{:.3f}";
};

// The floor a spread took, as a detail ends with it: "floor 0.0200 (a compiled command's speed
// relative to the opponent's)".
struct FloorTaken {
  SpeedFloor floor;
  std::string what;
};

FloorTaken no_floor() {
  return {{"none", 0.0}, "none: over the wall clock only the games' spread counts"};
}

// "0.770 to 0.902 (0.837 × e^∓0.0812)": the figures a threshold on the logarithm allows.
std::string bounds_text(double baseline, double log_threshold, std::string_view figure) {
  const auto one = [figure](double value) { return fmt::format(fmt::runtime(figure), value); };
  return fmt::format("{} to {} ({} \u00d7 e^\u2213{:.4f})",
                     one(baseline * std::exp(-log_threshold)),
                     one(baseline * std::exp(log_threshold)), one(baseline), log_threshold);
}

// A change within the practical 5% is stable when the spread is below it; above it, a change
// within the spread is not measured at all and one beyond it is judged against the spread. Every
// spread is one of the logarithm of the speed, and so is every change weighed against it: a rise
// and a fall by the same factor weigh the same.
ComparisonSignal judged_against_spread(const SpeedFigure& b, const SpeedFigure& c,
                                       double log_spread, const FloorTaken& floor,
                                       const SpeedTexts& texts) {
  const std::string games = fmt::format("{} and {} games, {} {:.4f} in the logarithm", b.games,
                                        c.games, texts.spread, log_spread);
  const std::string floor_text = fmt::format("; floor {:.4f} ({})", floor.floor.value, floor.what);
  ComparisonSignal signal;
  if (log_spread <= kNpsPracticalFraction) {
    signal = judged_log_signal(
        Metric::Nps, b.value, c.value, kNpsPracticalFraction,
        fmt::format("{}, with a 5% practical threshold, above the 99% spread of {}: unchanged "
                    "from {}{}",
                    texts.measure, games, bounds_text(b.value, kNpsPracticalFraction, texts.figure),
                    floor_text));
  } else if (std::abs(std::log(c.value / b.value)) <= log_spread) {
    signal = judged_log_signal(Metric::Nps, b.value, c.value, log_spread, "");
    signal.status = SignalStatus::Inconclusive;
    signal.note = texts.varies_note;
    signal.detail = fmt::format(
        "{} to measure a 5% speed change: {}: only a speed outside {} "
        "would be judged{}",
        texts.varies, games, bounds_text(b.value, log_spread, texts.figure), floor_text);
  } else {
    signal = judged_log_signal(
        Metric::Nps, b.value, c.value, log_spread,
        fmt::format("{}, beyond the 99% spread of {}: outside {}{}", texts.measure, games,
                    bounds_text(b.value, log_spread, texts.figure), floor_text));
  }
  signal.floor = floor.floor;
  return signal;
}

// ---- Over the wall clock, where a run lacks CPU time ----

// `timed` says what the games counted have: "both sides timed their moves".
ComparisonSignal too_few_timed_games(std::string_view timed, uint64_t b_games, uint64_t c_games) {
  return inconclusive_signal(
      Metric::Nps,
      fmt::format("too few timed games: {} in {} and {} games, and at least 10 are required per "
                  "run",
                  timed, b_games, c_games),
      "too few timed games");
}

ComparisonSignal no_timed_moves() {
  return inconclusive_signal(Metric::Nps, "one or both runs lack timed node samples",
                             "no timed moves");
}

// The anchor's speed relative to its opponents' over a run, with the spread of its games alone:
// the opponent in the same games bears the machine's load as the anchor does.
ComparisonSignal judged_wall_speed(const SpeedStats& b, const SpeedStats& c) {
  const SpeedFigure rb = figure_of(b.relative);
  const SpeedFigure rc = figure_of(c.relative);
  return judged_against_spread(
      rb, rc, kSpeedZ * std::sqrt(rb.log_variance + rc.log_variance), no_floor(),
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
  const std::string draws = changes.draw_change_text();
  const double base = std::abs(*signal.baseline);
  const std::string moved_text =
      fmt::format("speed relative to the opponent's {} by {:.1f}%",
                  signal.status == SignalStatus::Regressed ? "fell" : "rose",
                  base > 0.0 ? 100.0 * std::abs(*signal.delta) / base : 0.0);
  if (changes.binaries_known_same()) {
    return left_unjudged(
        signal,
        fmt::format("{}, but neither engine changed in configuration, binary or name{}{}, and "
                    "over the wall clock the machine's load cannot be told from the engine's "
                    "speed",
                    moved_text, draws.empty() ? "" : " (", draws.empty() ? "" : draws + ")"),
        "no change of either engine is recorded");
  }
  return left_unjudged(
      signal,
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
    return inconclusive_signal(Metric::Nps,
                               "at least 10 ended games with timed moves are required per run",
                               "too few timed games");
  }
  // Over the wall clock the machine's load between runs is cancelled only by a control inside
  // each run, an engine of the same games that is the same in both runs: the opponent.
  if (changes.opponent_changed()) {
    return inconclusive_signal(
        Metric::Nps,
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
        Metric::Nps,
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

// The engines' CPU-seconds per wall-second of their searches in a run, both sides of the anchor's
// games together; nothing where no search took a millisecond.
std::optional<double> engines_share(const SpeedStats& speed) {
  return SearchShare{speed.anchor_share.cpu_us + speed.opponent_share.cpu_us,
                     speed.anchor_share.wall_ms + speed.opponent_share.wall_ms}
      .share();
}

bool starved(const std::optional<double>& share) {
  return share && *share < kStarvedShare;
}

// "0.018 CPU-seconds per wall-second of their searches in the baseline and 0.950 in the current
// run".
std::string shares_text(const std::optional<double>& b, const std::optional<double>& c) {
  const auto one = [](const std::optional<double>& share) {
    return share ? fmt::format("{:.3f}", *share) : std::string("no measurable wall time");
  };
  return fmt::format(
      "{} CPU-seconds per wall-second of their searches in the baseline and {} in "
      "the current run",
      one(b), one(c));
}

// What a speed moved by that nothing recorded of the anchor explains, or what changed of it. A
// cause is named only where the run shows it: an interpreter the anchor's command starts, whose
// own work is in the anchor's CPU time.
std::string cpu_attribution(const ComparisonSignal& signal, const RunAnalysis& c,
                            const EngineChanges& changes) {
  if (signal.status != SignalStatus::Regressed && signal.status != SignalStatus::Improved) {
    return "";
  }
  if (changes.anchor_changed()) {
    return fmt::format("; the anchor changed: {}", changes.anchor_change_text());
  }
  const std::string draws = changes.draw_change_text();
  std::string text = fmt::format(
      "; nothing recorded of the anchor changed (its configuration, binary and name are the "
      "same{}{})",
      draws.empty() ? "" : "; ", draws);
  if (auto interpreter = c.anchor_interpreter) {
    return text + fmt::format(
                      ", and its command starts an interpreter ({}), whose own work is in the "
                      "anchor's CPU time: what moved it may lie in the program that runs",
                      *interpreter);
  }
  return text + ": the runs do not record what moved it";
}

// The 99% spread of the logarithm of a speed between two runs over CPU time: their games'
// spread, as many times as runs differ by beyond it under like load, and the floor of each run.
double cpu_log_spread(const SpeedFigure& b, const SpeedFigure& c, double floor) {
  return kSpeedZ * std::sqrt(kGameVarianceBetweenRuns * (b.log_variance + c.log_variance) +
                             2.0 * floor * floor);
}

// The anchor's speed against its opponent's over CPU time. Where either run starved its engines
// their relative speed still holds, as the load slows both alike, and the detail says so; where an
// interpreter runs in front of the anchor it holds less closely: it is judged against the wider
// floor.
ComparisonSignal cpu_relative_speed(const SpeedStats& bs, const SpeedStats& cs,
                                    const std::optional<double>& share_b,
                                    const std::optional<double>& share_c,
                                    const std::optional<std::string>& interpreter) {
  const bool hungry = starved(share_b) || starved(share_c);
  const SpeedFigure rb = figure_of(bs.cpu_relative);
  const SpeedFigure rc = figure_of(cs.cpu_relative);
  const FloorTaken floor =
      interpreter ? FloorTaken{{"relative, interpreter", kInterpretedRelativeCpuRunFloor},
                               fmt::format("the wider floor of an engine behind an interpreter: {}",
                                           *interpreter)}
                  : FloorTaken{{"relative", kRelativeCpuRunFloor},
                               "a compiled command's speed relative to the opponent's"};
  std::string measure = "nodes per CPU-second relative to the opponent's in the same games";
  if (hungry) {
    measure += fmt::format(", in runs that starved their engines ({}, below {:.2f})",
                           shares_text(share_b, share_c), kStarvedShare);
  }
  return judged_against_spread(
      rb, rc, cpu_log_spread(rb, rc, floor.floor.value), floor,
      {measure, "whose spread, with what two runs differ by beyond their games, is",
       "nodes per CPU-second relative to the opponent's vary too much",
       "CPU speeds vary too much"});
}

// The anchor's own speed over CPU time: where either run starved its engines it moved with the
// load (short time slices, caches the load evicts), and it is not judged.
ComparisonSignal cpu_own_speed(const SpeedStats& bs, const SpeedStats& cs,
                               const std::optional<double>& share_b,
                               const std::optional<double>& share_c, const EngineChanges& changes) {
  const std::string why =
      changes.opponent_changed()
          ? fmt::format(" (not relative to the opponent: {})", changes.opponent_change_text())
          : fmt::format(
                " (not relative to the opponent, whose CPU time is recorded in {} and "
                "{} of the games)",
                bs.cpu_relative.games, cs.cpu_relative.games);
  // Nodes per CPU-microsecond, shown per second.
  const SpeedFigure ob = figure_of(bs.cpu, 1e6);
  const SpeedFigure oc = figure_of(cs.cpu, 1e6);
  if (starved(share_b) || starved(share_c)) {
    return with_figures(
        inconclusive_signal(
            Metric::Nps,
            fmt::format("the anchor's own nodes per CPU-second{} do not hold where the machine "
                        "starved the engines: they got {}, below the {:.2f} under which an "
                        "engine's own speed moves with the load",
                        why, shares_text(share_b, share_c), kStarvedShare),
            "the machine starved the engines"),
        ob.value, oc.value);
  }
  const FloorTaken floor{{"own", kOwnCpuRunFloor},
                         "an engine's own speed, the most any load of the recorded runs needs"};
  return judged_against_spread(
      ob, oc, cpu_log_spread(ob, oc, floor.floor.value), floor,
      {fmt::format("the anchor's own nodes per CPU-second{}", why),
       "whose spread, with what an engine's own speed differs by between runs, is",
       fmt::format("the anchor's own nodes per CPU-second{} vary between runs too much", why),
       "its own CPU speed varies too much between runs", "{:.0f}"});
}

// The interpreter in front of the anchor in either run: its work weighs in the pair's speeds.
std::optional<std::string> anchor_interpreter(const RunAnalysis& b, const RunAnalysis& c) {
  return c.anchor_interpreter ? c.anchor_interpreter : b.anchor_interpreter;
}

ComparisonSignal cpu_speed_signal(const RunAnalysis& b, const RunAnalysis& c,
                                  const EngineChanges& changes) {
  const SpeedStats& bs = b.speed;
  const SpeedStats& cs = c.speed;
  if (bs.cpu.games < kMinSpeedGames || cs.cpu.games < kMinSpeedGames) {
    return too_few_timed_games("the anchor's CPU time is recorded", bs.cpu.games, cs.cpu.games);
  }
  const std::optional<double> share_b = engines_share(bs);
  const std::optional<double> share_c = engines_share(cs);
  const bool relative = !changes.opponent_changed() && bs.cpu_relative.games >= kMinSpeedGames &&
                        cs.cpu_relative.games >= kMinSpeedGames;
  ComparisonSignal signal =
      relative ? cpu_relative_speed(bs, cs, share_b, share_c, anchor_interpreter(b, c))
               : cpu_own_speed(bs, cs, share_b, share_c, changes);
  signal.detail += cpu_attribution(signal, c, changes);
  return signal;
}

}  // namespace

ComparisonSignal speed_signal(const RunAnalysis& b, const RunAnalysis& c,
                              SameHardware same_hardware, const EngineChanges& changes) {
  if (same_hardware != true) {
    return inconclusive_signal(Metric::Nps, "captured hardware classes do not match",
                               same_hardware ? "the hardware differs" : "the hardware is unknown");
  }
  if (changes.anchor_changed_during_run()) return changed_during_run_signal(Metric::Nps, changes);
  const bool cpu_b = b.speed.cpu.games > 0;
  const bool cpu_c = c.speed.cpu.games > 0;
  if (cpu_b && cpu_c) return cpu_speed_signal(b, c, changes);
  // Searches timed by neither clock leave nothing to judge.
  if (!cpu_b && !cpu_c && (!b.speed.nps || !c.speed.nps)) return no_timed_moves();
  return without_cpu_time(wall_speed_signal(b, c, changes), b, c);
}

}  // namespace vantorelle
