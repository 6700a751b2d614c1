// The three comparison signals and the verdict drawn from them.
#include "diagnostics/comparison_signals.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "diagnostics/comparison.hpp"
#include "diagnostics/interpreter_command.hpp"
#include "diagnostics/rate_interval.hpp"
#include "diagnostics/score_spread.hpp"
#include "util/json.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

RunAnalysis run(uint64_t wins, uint64_t losses, uint64_t draws) {
  RunAnalysis a;
  a.anchor = "A";
  a.participants = {"A", "B"};
  a.format = "match";
  a.wdl = {wins, losses, draws};
  a.games = wins + losses + draws;
  a.score = a.games == 0 ? 0.5
                         : (static_cast<double>(wins) + 0.5 * static_cast<double>(draws)) /
                               static_cast<double>(a.games);
  return a;
}

// One game of one timed move.
void add_one_move_game(SpeedStats& speed, uint64_t nodes, uint64_t time_ms) {
  add_speed_sample(speed, nodes, time_ms);
  add_game_speed(speed, nodes, time_ms);
}

// `samples` games of one 100 ms move a side, the anchor's at a steady `nps`, its opponent's at
// 1000.
RunAnalysis with_speed(RunAnalysis a, double nps, uint64_t samples) {
  const auto nodes = static_cast<uint64_t>(std::llround(nps / 10));
  for (uint64_t i = 0; i < samples; ++i) {
    add_one_move_game(a.speed, nodes, 100);
    add_relative_speed(a.speed, {nodes, 100, 1}, {100, 100, 1});
  }
  a.speed.nps = nps;
  return a;
}

// Games of one move a side, the anchor's taking turns through `pattern` (nodes, milliseconds)
// until there are `samples`, its opponent's as long at 1000 nodes a millisecond.
RunAnalysis with_samples(std::vector<std::pair<uint64_t, uint64_t>> pattern, uint64_t samples) {
  RunAnalysis a = run(5, 5, 0);
  for (uint64_t i = 0; i < samples; ++i) {
    const auto& [nodes, time_ms] = pattern[i % pattern.size()];
    add_one_move_game(a.speed, nodes, time_ms);
    add_relative_speed(a.speed, {nodes, time_ms, 1}, {1000 * time_ms, time_ms, 1});
  }
  a.speed.nps = static_cast<double>(a.speed.nodes) * 1000.0 / static_cast<double>(a.speed.time_ms);
  return a;
}

RunAnalysis with_failures(RunAnalysis a, uint64_t crashes) {
  a.failures.crashes = crashes;
  return a;
}

// An option of the anchor's own changed: a speed it measured to move is the anchor's.
EngineChanges anchor_option_changed() {
  EngineChanges changes;
  changes.anchor_fields = {"/engine/0/option/Threads"};
  return changes;
}

const ComparisonSignal& signal(const std::vector<ComparisonSignal>& signals, Metric metric) {
  for (const auto& s : signals) {
    if (s.metric == metric) return s;
  }
  static const ComparisonSignal kMissing;
  ADD_FAILURE() << "no signal " << metric_name(metric);
  return kMissing;
}

// Every ordered pair of distinct runs compared on speed, the anchor's option changed between
// them: how many pairs, and how many of them the nps signal flags as improved or regressed. Each
// detail must begin with `basis`.
std::pair<int, int> flagged_pairs(const std::vector<RunAnalysis>& runs, std::string_view basis) {
  int pairs = 0;
  int flagged = 0;
  for (const RunAnalysis& baseline : runs) {
    for (const RunAnalysis& current : runs) {
      if (&baseline == &current) continue;
      ++pairs;
      const auto signals =
          compute_comparison_signals(baseline, current, true, anchor_option_changed());
      const auto& nps = signal(signals, Metric::Nps);
      EXPECT_TRUE(nps.detail.starts_with(basis)) << nps.detail;
      if (nps.status == SignalStatus::Improved || nps.status == SignalStatus::Regressed) {
        ++flagged;
      }
    }
  }
  return {pairs, flagged};
}

TEST(ComparisonSignals, AlwaysScoreNpsAndFailureRateInThisOrder) {
  auto signals = compute_comparison_signals(run(0, 0, 0), run(0, 0, 0), std::nullopt);
  ASSERT_EQ(signals.size(), 3u);
  EXPECT_EQ(signals[0], inconclusive_signal(Metric::Score,
                                            "one or both runs contain no completed "
                                            "anchor games",
                                            "no games"));
  EXPECT_EQ(signals[1], inconclusive_signal(Metric::Nps, "captured hardware classes do not match",
                                            "the hardware is unknown"));
  EXPECT_EQ(signals[2].detail, "one or both runs contain no completed anchor games");
  EXPECT_FALSE(signals[2].threshold);
}

struct NpsCase {
  std::string name;
  double baseline;
  double current;
  uint64_t samples;
  SameHardware same_hardware;
  SignalStatus status;
  std::string detail;
};

class NpsSignal : public testing::TestWithParam<NpsCase> {};

TEST_P(NpsSignal, IsJudgedOnTheSameHardwareOnly) {
  const auto& c = GetParam();
  auto signals = compute_comparison_signals(with_speed(run(5, 5, 0), c.baseline, 10),
                                            with_speed(run(5, 5, 0), c.current, c.samples),
                                            c.same_hardware, anchor_option_changed());
  const auto& nps = signal(signals, Metric::Nps);
  EXPECT_EQ(nps.status, c.status);
  EXPECT_TRUE(nps.detail.starts_with(c.detail)) << nps.detail;
  if (c.status != SignalStatus::Inconclusive) {
    EXPECT_NEAR(*nps.threshold, 0.05, 1e-12);
    EXPECT_NEAR(*nps.delta, (c.current - c.baseline) / 1000, 1e-12);
    EXPECT_EQ(nps.detail.find("; the anchor changed: fields bearing on the anchor changed "
                              "(/engine/0/option/Threads)") != std::string::npos,
              c.status != SignalStatus::Stable)
        << nps.detail;
    EXPECT_TRUE(
        nps.detail.ends_with("; speed is taken over the wall clock, since neither run "
                             "records CPU time of A's searches"))
        << nps.detail;
  }
}

const std::string kNpsJudged =
    "speed relative to the opponent's in the same games, which cancels the machine's load, with "
    "a 5% practical threshold, above the 99% spread of 10 and 10 games, whose relative speeds "
    "give a spread of 0.0000 in the logarithm";

INSTANTIATE_TEST_SUITE_P(
    Speeds, NpsSignal,
    testing::Values(NpsCase{"WithinFivePercent", 1000, 960, 10, true, SignalStatus::Stable,
                            kNpsJudged},
                    NpsCase{"Slower", 1000, 940, 10, true, SignalStatus::Regressed, kNpsJudged},
                    NpsCase{"Faster", 1000, 1060, 10, true, SignalStatus::Improved, kNpsJudged},
                    NpsCase{"NineGames", 1000, 940, 9, true, SignalStatus::Inconclusive,
                            "at least 10 ended games with timed moves are required per run"},
                    NpsCase{"OtherHardware", 1000, 940, 10, false, SignalStatus::Inconclusive,
                            "captured hardware classes do not match"},
                    NpsCase{"UnknownHardware", 1000, 940, 10, std::nullopt,
                            SignalStatus::Inconclusive, "captured hardware classes do not match"}),
    [](const auto& tested) { return tested.param.name; });

// A speed figure that the samples cannot carry is never a regression, however far apart the two
// figures are; one that stands clear of its samples' spread still is.
TEST(ComparisonSignals, NpsOfSamplesTooCoarseOrTooFewIsNotMeasured) {
  using Pattern = std::vector<std::pair<uint64_t, uint64_t>>;
  const struct {
    const char* name;
    RunAnalysis baseline;
    RunAnalysis current;
    SignalStatus status;
    std::string detail;
  } cases[] = {
      {"depth-1 searches in whole milliseconds", with_samples(Pattern{{20, 1}, {40, 1}}, 30),
       with_samples(Pattern{{20, 1}}, 30), SignalStatus::Inconclusive,
       "searches too short for the millisecond clock to measure a 5% speed change"},
      {"ten games of uneven speed", with_samples(Pattern{{5000, 100}, {15000, 100}}, 10),
       with_samples(Pattern{{4000, 100}, {14000, 100}}, 10), SignalStatus::Inconclusive,
       "relative speeds vary too much from game to game to measure a 5% speed change: 10 and 10 "
       "games, whose relative speeds give a spread of "},
      {"uneven but far slower", with_samples(Pattern{{5000, 100}, {15000, 100}}, 10),
       with_samples(Pattern{{500, 100}, {1500, 100}}, 10), SignalStatus::Regressed,
       "speed relative to the opponent's in the same games, which cancels the machine's load, "
       "beyond the 99% spread of 10 and 10 games, whose relative speeds give a spread of "},
      {"steady and slower", with_samples(Pattern{{100000, 1000}}, 20),
       with_samples(Pattern{{94000, 1000}}, 20), SignalStatus::Regressed,
       "speed relative to the opponent's in the same games, which cancels the machine's load, "
       "with a 5% practical threshold, above the 99% spread of 20 and 20 games"},
  };
  for (const auto& c : cases) {
    const auto signals =
        compute_comparison_signals(c.baseline, c.current, true, anchor_option_changed());
    const auto& nps = signal(signals, Metric::Nps);
    EXPECT_EQ(nps.status, c.status) << c.name;
    EXPECT_TRUE(nps.detail.starts_with(c.detail)) << c.name << ": " << nps.detail;
    // A spread too wide to judge within is still given; a clock too coarse gives none.
    EXPECT_EQ(nps.threshold.has_value(), !c.detail.starts_with("searches too short")) << c.name;
  }
}

// Eight runs of one engine on one machine whose load changes from run to run and from game to
// game, its opponents reporting no speed: no spread inside a run bounds the load between runs,
// so the anchor's own speed over the wall clock is never judged, even with an option of its own
// changed.
TEST(ComparisonSignals, TheAnchorsOwnWallSpeedIsNeverJudged) {
  Rng rng(20261213);
  std::vector<RunAnalysis> runs;
  for (int r = 0; r < 8; ++r) {
    RunAnalysis a = run(10, 10, 10);
    const uint64_t run_speed = 250 + rng.below(751);
    for (int game = 0; game < 30; ++game) {
      const uint64_t nodes_per_ms = run_speed + rng.below(run_speed / 4 + 1);
      uint64_t game_nodes = 0;
      uint64_t game_time_ms = 0;
      for (int move = 0; move < 40; ++move) {
        const uint64_t time_ms = 50 + rng.below(100);
        const uint64_t nodes = nodes_per_ms * time_ms + rng.below(nodes_per_ms);
        add_speed_sample(a.speed, nodes, time_ms);
        game_nodes += nodes;
        game_time_ms += time_ms;
      }
      add_game_speed(a.speed, game_nodes, game_time_ms);
    }
    a.speed.nps =
        static_cast<double>(a.speed.nodes) * 1000.0 / static_cast<double>(a.speed.time_ms);
    runs.push_back(a);
  }
  const auto [pairs, flagged] = flagged_pairs(runs, "the opponents report no search speed");
  EXPECT_EQ(pairs, 56);
  EXPECT_EQ(flagged, 0);
}

// Six runs of one engine against itself on a machine whose load differs from run to run (and
// from game to game within a run): the load slows both engines of a game alike, so measured
// against its opponent no pair of runs may be flagged; the absolute speeds differ by up to half.
// An engine that truly searches 20% slower against the same opponent is still found.
TEST(ComparisonSignals, TheOpponentInTheSameGamesCancelsTheMachinesLoad) {
  Rng rng(20261214);
  auto play = [&](double run_load, double anchor_factor) {
    RunAnalysis a = run(10, 10, 10);
    for (int game = 0; game < 30; ++game) {
      const double load = run_load * (0.8 + 0.2 * static_cast<double>(rng.below(1001)) / 1000.0);
      const auto nodes_per_ms = static_cast<uint64_t>(1000.0 * load * anchor_factor);
      const auto opponent_per_ms = static_cast<uint64_t>(1000.0 * load);
      // A few per cent of noise of each engine's own.
      const uint64_t nodes = nodes_per_ms * 100 + rng.below(nodes_per_ms * 3);
      const uint64_t opponent = opponent_per_ms * 100 + rng.below(opponent_per_ms * 3);
      add_one_move_game(a.speed, nodes, 100);
      add_relative_speed(a.speed, {nodes, 100, 1}, {opponent, 100, 1});
    }
    a.speed.nps =
        static_cast<double>(a.speed.nodes) * 1000.0 / static_cast<double>(a.speed.time_ms);
    return a;
  };
  std::vector<RunAnalysis> runs;
  for (double load : {1.0, 0.5, 0.9, 0.6, 0.75, 0.55}) runs.push_back(play(load, 1.0));
  const auto [pairs, flagged] =
      flagged_pairs(runs, "speed relative to the opponent's in the same games");
  EXPECT_EQ(pairs, 30);
  EXPECT_EQ(flagged, 0);

  const auto slower =
      compute_comparison_signals(runs[1], play(1.0, 0.8), true, anchor_option_changed());
  const auto& nps = signal(slower, Metric::Nps);
  EXPECT_EQ(nps.status, SignalStatus::Regressed) << nps.detail;
  EXPECT_NEAR(*nps.current / *nps.baseline, 0.8, 0.02);
}

// A run of 12 games of 40 searches a side at a fixed node count, each search a few milliseconds
// long and timed in whole milliseconds: the anchor takes `anchor_ms` per search on average, its
// opponent `opponent_ms`.
RunAnalysis short_searches(Rng& rng, uint64_t anchor_ms, uint64_t nodes = 8000,
                           uint64_t opponent_ms = 13) {
  RunAnalysis a = run(4, 4, 4);
  for (int game = 0; game < 12; ++game) {
    GameSearch anchor;
    GameSearch opponent;
    for (int move = 0; move < 40; ++move) {
      // Off by a millisecond either way, as the clock's steps fall.
      const uint64_t anchor_time = anchor_ms - 1 + rng.below(3);
      const uint64_t opponent_time = opponent_ms - 1 + rng.below(3);
      add_speed_sample(a.speed, nodes, anchor_time);
      anchor = {anchor.nodes + nodes, anchor.time_ms + anchor_time, anchor.moves + 1};
      opponent = {opponent.nodes + nodes, opponent.time_ms + opponent_time, opponent.moves + 1};
    }
    add_game_speed(a.speed, anchor.nodes, anchor.time_ms);
    add_relative_speed(a.speed, anchor, opponent);
  }
  a.speed.nps = static_cast<double>(a.speed.nodes) * 1000.0 / static_cast<double>(a.speed.time_ms);
  return a;
}

// Each search lasts a dozen milliseconds, but 480 of them sum to seconds, which the millisecond
// clock measures to a fraction of a per cent: an engine twice as slow is found, two runs of one
// engine are not told apart, and only searches too short even in sum are left unmeasured.
TEST(ComparisonSignals, ShortSearchesAreJudgedFromTheirSumsOverTheRun) {
  Rng rng(20261215);
  const RunAnalysis baseline = short_searches(rng, 13);
  const auto halved = signal(
      compute_comparison_signals(baseline, short_searches(rng, 26), true, anchor_option_changed()),
      Metric::Nps);
  EXPECT_EQ(halved.status, SignalStatus::Regressed) << halved.detail;
  EXPECT_NEAR(*halved.current / *halved.baseline, 0.5, 0.02);
  EXPECT_TRUE(halved.detail.starts_with("speed relative to the opponent's")) << halved.detail;

  const auto again =
      signal(compute_comparison_signals(baseline, short_searches(rng, 13), true), Metric::Nps);
  EXPECT_EQ(again.status, SignalStatus::Stable) << again.detail;

  // Two milliseconds a search: even 480 of them blur the summed time beyond 5% at 99%.
  const auto blurred = signal(
      compute_comparison_signals(short_searches(rng, 2, 100), short_searches(rng, 2, 50), true),
      Metric::Nps);
  EXPECT_EQ(blurred.status, SignalStatus::Inconclusive);
  EXPECT_TRUE(blurred.detail.starts_with(
      "searches too short for the millisecond clock to measure a 5% speed change, even summed "
      "over a run: the anchor searched "))
      << blurred.detail;
}

// Searches of two milliseconds, each timed up to 1 ms off either way: an anchor twice as slow
// could be the clock's error, but six times as slow is beyond the worst the clock allows, and is
// judged.
TEST(ComparisonSignals, AChangeBeyondTheClocksWorstErrorIsJudged) {
  Rng rng(20261216);
  const RunAnalysis baseline = short_searches(rng, 2, 1000, 2);
  const struct {
    const char* name;
    uint64_t anchor_ms;
    SignalStatus status;
    std::string detail;
  } cases[] = {
      {"twice as slow", 4, SignalStatus::Inconclusive,
       "searches too short for the millisecond clock to measure a 5% speed change"},
      {"six times as slow", 12, SignalStatus::Regressed,
       "speed relative to the opponent's in the same games"},
  };
  for (const auto& c : cases) {
    const auto nps =
        signal(compute_comparison_signals(baseline, short_searches(rng, c.anchor_ms, 1000, 2), true,
                                          anchor_option_changed()),
               Metric::Nps);
    EXPECT_EQ(nps.status, c.status) << c.name << ": " << nps.detail;
    EXPECT_TRUE(nps.detail.starts_with(c.detail)) << c.name << ": " << nps.detail;
  }
}

// A run of games of fixed-node searches, each timed on the wall clock in whole milliseconds and
// in CPU microseconds. The machine's load (the share of the wall time the engines get, for the run
// and again for each game) stretches both engines' wall times alike and leaves their CPU time be;
// each search's CPU time varies by up to a fifth of its own, and each run shifts the engines'
// CPU speed relative to each other by up to 1% and their own by up to 6%, as loads and
// frequencies differ between runs. The anchor needs `anchor_cost` times the CPU its opponent
// needs for the same nodes, the opponent `opponent_cost` times what it needed before.
struct CpuPlay {
  double load = 1.0;
  double anchor_cost = 1.0;
  double opponent_cost = 1.0;
  uint64_t search_us = 3000;  // the opponent's CPU per search: 1000 nodes in about 3 ms
  bool opponent_cpu = true;   // else the opponent's process could not be read
};

RunAnalysis cpu_timed_run(Rng& rng, const CpuPlay& p) {
  constexpr uint64_t kNodes = 1000;
  const auto draw = [&rng](double spread) {
    return 1.0 + spread * (static_cast<double>(rng.below(2001)) / 1000.0 - 1.0);
  };
  const double own_shift = draw(0.06);
  const double relative_shift = draw(0.01);
  RunAnalysis a = run(8, 8, 0);
  for (int game = 0; game < 16; ++game) {
    const double share = p.load * draw(0.2) / 1.2;
    GameSearch anchor;
    GameSearch opponent;
    for (int move = 0; move < 30; ++move) {
      for (bool anchors : {true, false}) {
        const double cost =
            (anchors ? p.anchor_cost * relative_shift : p.opponent_cost) * own_shift * draw(0.2);
        const auto cpu_us = static_cast<uint64_t>(static_cast<double>(p.search_us) * cost);
        const auto time_ms = std::max<uint64_t>(
            1, static_cast<uint64_t>(std::llround(static_cast<double>(cpu_us) / 1000.0 / share)));
        GameSearch& side = anchors ? anchor : opponent;
        side.nodes += kNodes;
        side.time_ms += time_ms;
        ++side.moves;
        if (anchors || p.opponent_cpu) {
          side.cpu_nodes += kNodes;
          side.cpu_us += cpu_us;
          side.cpu_wall_ms += time_ms;
          ++side.cpu_moves;
        }
        if (anchors) add_speed_sample(a.speed, kNodes, time_ms);
      }
    }
    add_game_speed(a.speed, anchor.nodes, anchor.time_ms);
    add_relative_speed(a.speed, anchor, opponent);
    add_cpu_speed(a.speed, anchor, opponent);
  }
  a.speed.nps = static_cast<double>(a.speed.nodes) * 1000.0 / static_cast<double>(a.speed.time_ms);
  return a;
}

// The opponent was rebuilt: its speed says nothing of the anchor's.
EngineChanges opponent_rebuilt() {
  EngineChanges changes;
  changes.opponent_binaries = {{"B", BinaryChange::Changed, "B's binary changed: x \u2192 y"}};
  return changes;
}

// Searches of about 3 ms (1000 nodes) on a machine whose load differs from run to run by half,
// with nothing recorded of either engine changed: two runs of the same engines are never told
// apart, and an anchor 1.2 times as slow per node is found, also behind a command whose file did
// not change (a wrapper), where the wall clock could not even measure it.
TEST(ComparisonSignals, SpeedOverCpuTimeIsJudgedWhateverChanged) {
  Rng rng(20261215);
  std::vector<RunAnalysis> same;
  for (double load : {1.0, 0.5, 0.9, 0.6, 0.75, 0.55}) same.push_back(cpu_timed_run(rng, {load}));
  for (const RunAnalysis& baseline : same) {
    for (const RunAnalysis& current : same) {
      if (&baseline == &current) continue;
      const auto nps = signal(compute_comparison_signals(baseline, current, true), Metric::Nps);
      EXPECT_NE(nps.status, SignalStatus::Regressed) << nps.detail;
      EXPECT_NE(nps.status, SignalStatus::Improved) << nps.detail;
      EXPECT_TRUE(nps.detail.starts_with("nodes per CPU-second relative to the opponent's "))
          << nps.detail;
    }
  }
  const struct {
    const char* name;
    double cost;
    int at_least;  // of ten pairs
  } cases[] = {{"1.2 times as slow", 1.2, 9}, {"1.3 times as slow", 1.3, 10}};
  for (const auto& c : cases) {
    int found = 0;
    for (int pair = 0; pair < 10; ++pair) {
      const auto nps =
          signal(compute_comparison_signals(same[static_cast<size_t>(pair) % same.size()],
                                            cpu_timed_run(rng, {0.7, c.cost}), true),
                 Metric::Nps);
      EXPECT_NE(nps.status, SignalStatus::Stable) << c.name << ": " << nps.detail;
      EXPECT_NE(nps.status, SignalStatus::Improved) << c.name << ": " << nps.detail;
      if (nps.status != SignalStatus::Regressed) continue;
      ++found;
      EXPECT_NE(nps.detail.find("; nothing recorded of the anchor changed"), std::string::npos)
          << nps.detail;
    }
    EXPECT_GE(found, c.at_least) << c.name;
  }
  // Without CPU time the same searches are too short for the millisecond clock.
  RunAnalysis wall_only = cpu_timed_run(rng, {1.0, 1.3});
  RunAnalysis wall_baseline = same[0];
  for (RunAnalysis* a : {&wall_only, &wall_baseline}) a->speed.cpu = {};
  const auto wall = signal(compute_comparison_signals(wall_baseline, wall_only, true), Metric::Nps);
  EXPECT_EQ(wall.status, SignalStatus::Inconclusive);
  EXPECT_TRUE(wall.detail.starts_with("searches too short for the millisecond clock"))
      << wall.detail;
  EXPECT_TRUE(
      wall.detail.ends_with("; speed is taken over the wall clock, since neither run "
                            "records CPU time of A's searches"))
      << wall.detail;
  EXPECT_EQ(wall.note, "searches too short for the clock, and no CPU time was recorded");
}

// Against an opponent that changed, or one whose CPU time is not recorded, only the anchor's own
// CPU speed is left, which moves between runs by more than the relative one: a change within
// that is inconclusive, never stable, and a larger one is found.
TEST(ComparisonSignals, TheAnchorsOwnCpuSpeedIsJudgedAgainstItsWiderSpread) {
  Rng rng(20261216);
  const struct {
    const char* name;
    CpuPlay baseline;
    CpuPlay current;
    EngineChanges changes;
    std::string measure;
  } cases[] = {
      {"opponent rebuilt faster",
       {},
       {.opponent_cost = 0.6},
       opponent_rebuilt(),
       "the anchor's own nodes per CPU-second (not relative to the opponent: B's binary "
       "changed"},
      {"opponent's CPU unread",
       {.opponent_cpu = false},
       {.opponent_cpu = false},
       {},
       "the anchor's own nodes per CPU-second (not relative to the opponent, whose CPU time is "
       "recorded in 0 and 0 of the games)"},
  };
  for (const auto& c : cases) {
    // The statuses each cost may have: never a pass for a slower anchor, never a regression for
    // one as fast.
    using enum SignalStatus;
    const std::vector<std::pair<double, std::vector<SignalStatus>>> costs = {
        {1.0, {Stable, Inconclusive}}, {1.2, {Regressed, Inconclusive}}, {3.0, {Regressed}}};
    for (const auto& [cost, allowed] : costs) {
      CpuPlay current = c.current;
      current.anchor_cost = cost;
      // One after the other: the order in which a call's arguments are worked out differs
      // between compilers, and each run draws from the same generator.
      const RunAnalysis baseline = cpu_timed_run(rng, c.baseline);
      const RunAnalysis current_run = cpu_timed_run(rng, current);
      const auto nps =
          signal(compute_comparison_signals(baseline, current_run, true, c.changes), Metric::Nps);
      EXPECT_TRUE(nps.detail.starts_with(c.measure)) << c.name << ": " << nps.detail;
      EXPECT_NE(std::ranges::find(allowed, nps.status), allowed.end())
          << c.name << " " << cost << ": " << nps.detail;
    }
  }
}

// Where the machine starved the engines (a small share of a core over their searches: short time
// slices, caches the load evicts), an engine's own speed moves with the load and is not judged;
// its speed relative to an unchanged opponent, which the load slows alike, still is, and says in
// what runs.
TEST(ComparisonSignals, TheOwnSpeedOfStarvedEnginesIsNotJudged) {
  Rng rng(20261218);
  const CpuPlay fed{0.9};
  const CpuPlay hungry{0.05};
  const CpuPlay hungry_slow{0.05, 2.0};
  const std::string kOwn =
      "the anchor's own nodes per CPU-second (not relative to the opponent: B's binary changed: "
      "x \u2192 y) do not hold where the machine starved the engines: they got ";
  const std::string kRelative =
      "nodes per CPU-second relative to the opponent's in the same games, in runs that starved "
      "their engines (";
  using enum SignalStatus;
  const struct {
    const char* name;
    CpuPlay baseline;
    CpuPlay current;
    EngineChanges changes;
    std::vector<SignalStatus> statuses;  // any of these
    std::string detail;
    std::string note;
  } cases[] = {
      {"opponent changed, current run starved",
       fed,
       hungry,
       opponent_rebuilt(),
       {Inconclusive},
       kOwn,
       "the machine starved the engines"},
      {"opponent changed, baseline run starved",
       hungry,
       fed,
       opponent_rebuilt(),
       {Inconclusive},
       kOwn,
       "the machine starved the engines"},
      {"opponent changed, both starved, anchor twice as slow",
       hungry,
       hungry_slow,
       opponent_rebuilt(),
       {Inconclusive},
       kOwn,
       "the machine starved the engines"},
      {"opponent the same, both starved",
       hungry,
       hungry,
       {},
       {Stable, Inconclusive},
       "nodes per CPU-second relative to the opponent's",
       ""},
      {"opponent the same, both starved, anchor twice as slow",
       hungry,
       hungry_slow,
       {},
       {Regressed},
       kRelative,
       ""},
  };
  for (const auto& c : cases) {
    const RunAnalysis baseline = cpu_timed_run(rng, c.baseline);  // before the current run
    const RunAnalysis current = cpu_timed_run(rng, c.current);
    const auto nps =
        signal(compute_comparison_signals(baseline, current, true, c.changes), Metric::Nps);
    EXPECT_NE(std::ranges::find(c.statuses, nps.status), c.statuses.end())
        << c.name << ": " << nps.detail;
    EXPECT_TRUE(nps.detail.starts_with(c.detail)) << c.name << ": " << nps.detail;
    if (nps.status == SignalStatus::Inconclusive && !c.note.empty()) {
      EXPECT_EQ(nps.note, c.note) << c.name;
    }
  }
}

// A speed that moved with nothing recorded of the anchor changed names no cause the runs do not
// show: an interpreter only where the anchor's command starts one. A seed or openings that drew
// the games otherwise are said as what they are, never as a change of the anchor.
TEST(ComparisonSignals, ACauseIsNamedOnlyWhereTheCommandShowsIt) {
  Rng rng(20261219);
  EngineChanges seed_changed;
  seed_changed.draw_fields = {"/openings/order", "/seed"};
  const struct {
    std::optional<std::string> interpreter;
    std::string cause;
    EngineChanges changes{};
  } cases[] = {
      {std::nullopt,
       "; nothing recorded of the anchor changed (its configuration, binary and "
       "name are the same): the runs do not record what moved it"},
      {std::nullopt,
       "; nothing recorded of the anchor changed (its configuration, binary and name are the "
       "same; the games were drawn otherwise, by another seed or other openings "
       "(/openings/order, /seed), which changes no engine): the runs do not record what moved "
       "it",
       seed_changed},
      {"python3",
       ", and its command starts an interpreter (python3), whose own work is "
       "in the anchor's CPU time: what moved it may lie in the program that "
       "runs"},
  };
  for (const auto& c : cases) {
    RunAnalysis baseline = cpu_timed_run(rng, {});
    RunAnalysis current = cpu_timed_run(rng, {.anchor_cost = 2.0});
    baseline.anchor_interpreter = current.anchor_interpreter = c.interpreter;
    const auto nps =
        signal(compute_comparison_signals(baseline, current, true, c.changes), Metric::Nps);
    EXPECT_EQ(nps.status, SignalStatus::Regressed) << nps.detail;
    EXPECT_TRUE(nps.detail.ends_with(c.cause)) << nps.detail;
    EXPECT_EQ(nps.detail.find("; the anchor changed"), std::string::npos) << nps.detail;
    EXPECT_EQ(nps.detail.find("wrapper"), std::string::npos) << nps.detail;
  }
}

// A run of 12 games alike over CPU time, the anchor searching `ratio` times the opponent's nodes
// per CPU-second: its speeds show no spread, so a pair's spread is its floors' alone.
RunAnalysis steady_cpu_run(double ratio) {
  constexpr uint64_t kNodes = 1'000'000;
  RunAnalysis a = run(6, 6, 0);
  const auto nodes = static_cast<uint64_t>(std::llround(static_cast<double>(kNodes) * ratio));
  for (int game = 0; game < 12; ++game) {
    const GameSearch anchor{nodes, 1000, 30, nodes, 1'000'000, 30, 1000};
    const GameSearch opponent{kNodes, 1000, 30, kNodes, 1'000'000, 30, 1000};
    add_game_speed(a.speed, nodes, 1000);
    add_relative_speed(a.speed, anchor, opponent);
    add_cpu_speed(a.speed, anchor, opponent);
  }
  return a;
}

// Every spread is one of the logarithm of a speed: a speed whose logarithm moved just inside the
// spread either way is not judged, one just outside it is, up or down, with each floor; the
// signal gives its figures, the bounds its spread allows and the floor it took, judged or not.
TEST(ComparisonSignals, ASpeedIsJudgedOnTheLogarithmOfItsChangeBothWays) {
  const struct {
    const char* floor;
    std::optional<std::string> interpreter;
    EngineChanges changes;
  } kinds[] = {{"relative", std::nullopt, {}},
               {"relative, interpreter", "python3", {}},
               {"own", std::nullopt, opponent_rebuilt()}};
  using enum SignalStatus;
  const struct {
    double moved;  // the logarithm of current over baseline, in spreads
    SignalStatus status;
  } changes[] = {{0.99, Inconclusive}, {1.01, Improved}, {-0.99, Inconclusive}, {-1.01, Regressed}};
  for (const auto& kind : kinds) {
    RunAnalysis baseline = steady_cpu_run(1.0);
    baseline.anchor_interpreter = kind.interpreter;
    const auto same =
        signal(compute_comparison_signals(baseline, baseline, true, kind.changes), Metric::Nps);
    ASSERT_TRUE(same.threshold && same.floor) << kind.floor << ": " << same.detail;
    const double spread = *same.threshold;
    EXPECT_EQ(same.floor->name, kind.floor);
    EXPECT_NEAR(spread, 2.576 * std::sqrt(2.0) * same.floor->value, 1e-9) << kind.floor;
    for (const auto& c : changes) {
      RunAnalysis current = steady_cpu_run(std::exp(c.moved * spread));
      current.anchor_interpreter = kind.interpreter;
      const auto nps =
          signal(compute_comparison_signals(baseline, current, true, kind.changes), Metric::Nps);
      const std::string name = fmt::format("{} moved {}", kind.floor, c.moved);
      EXPECT_EQ(nps.status, c.status) << name << ": " << nps.detail;
      ASSERT_TRUE(nps.baseline && nps.current && nps.threshold && nps.lower && nps.upper &&
                  nps.floor)
          << name;
      EXPECT_NEAR(*nps.threshold, spread, 1e-9) << name;
      EXPECT_NEAR(*nps.lower / *nps.baseline, std::exp(-spread), 1e-9) << name;
      EXPECT_NEAR(*nps.upper / *nps.baseline, std::exp(spread), 1e-9) << name;
      EXPECT_EQ(nps.floor->name, kind.floor) << name;
      EXPECT_NE(nps.detail.find(fmt::format("; floor {:.4f} (", nps.floor->value)),
                std::string::npos)
          << name << ": " << nps.detail;
      std::string text;
      json::Writer w(text);
      write_comparison_signal_json(w, nps);
      const auto parsed = json::parse(text);
      ASSERT_TRUE(parsed) << text;
      for (const char* key : {"baseline", "current", "delta", "threshold", "lower", "upper"}) {
        EXPECT_NE(parsed->find(key), nullptr) << name << ": " << key << " in " << text;
      }
      const json::Value* floor = parsed->find("floor");
      ASSERT_NE(floor, nullptr) << text;
      ASSERT_NE(floor->find("name"), nullptr) << text;
      EXPECT_EQ(*floor->find("name")->as_string(), kind.floor) << text;
      EXPECT_EQ(floor->find("value")->as_f64(), nps.floor->value) << text;
    }
  }
}

// Interpreters by their file names, versions included; engines and nothing are none.
TEST(ComparisonSignals, InterpreterCommands) {
  const struct {
    std::optional<std::string> cmd;
    std::optional<std::string> interpreter;
  } cases[] = {
      {"/usr/bin/python3", "python3"},
      {"python3.11", "python3.11"},
      {"perl", "perl"},
      {"/bin/sh", "sh"},
      {"node", "node"},
      {"/usr/games/stockfish", {}},
      {"./engines/python-chess-engine", {}},
      {"", {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interpreter_name(c.cmd), c.interpreter) << c.cmd.value_or("(none)");
  }
}

// The interpreter behind an engine's command: the command's own, through env, and by the `#!`
// line of the program file (through env as well); a shell script is a wrapper, and a program
// without such a line, or a FIFO in its place, starts none.
TEST(ComparisonSignals, EngineInterpretersThroughEnvAndScriptLines) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("vantorelle-interpreters-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto script = [&](const std::string& name, const std::string& head) {
    const auto path = dir / name;
    std::ofstream(path) << head << "\nprint('engine')\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  };
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
  const struct {
    std::string cmd;
    std::vector<std::string> args;
    std::optional<std::string> interpreter;
  } cases[] = {
      {"/usr/bin/python3", {"engine.py"}, "python3"},
      {"/usr/bin/env", {"python3", "engine.py"}, "python3"},
      {"env", {"-i", "PYTHONHASHSEED=0", "pypy3", "engine.py"}, "pypy3"},
      {"/usr/bin/env", {"-S", "perl -w", "engine.pl"}, "perl"},
      {"/usr/bin/env", {"-u", "python3", "/usr/games/stockfish"}, {}},
      {script("shebang.py", "#!/usr/bin/python3"), {}, "python3"},
      {script("spaced.py", "#!  /usr/bin/python3.11 -u"), {}, "python3.11"},
      {script("env.py", "#!/usr/bin/env python3"), {}, "python3"},
      {script("split.pl", "#!/usr/bin/env -S perl -w"), {}, "perl"},
      {script("wrapper.sh", "#!/bin/sh\nexec /usr/games/stockfish"), {}, {}},
      {script("engine",
              "\x7f"
              "ELF"),
       {},
       {}},
      {script("empty", "#!"), {}, {}},
      {fifo, {}, {}},
      {(dir / "missing").string(), {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_interpreter(c.cmd, c.args, std::nullopt), c.interpreter) << c.cmd;
  }
  // A script named relative to its engine's directory is read there.
  script("relative.py", "#!/usr/bin/env python3");
  EXPECT_EQ(engine_interpreter("./relative.py", {}, dir), "python3");
  std::filesystem::remove_all(dir);
}

// What a speed needs, said as it is: no timed opponent at all, or too few games of either kind.
TEST(ComparisonSignals, TooFewTimedGamesAreNotAnOpponentWithoutSpeed) {
  Rng rng(20261217);
  RunAnalysis full = with_samples({{10000, 10}}, 10);
  RunAnalysis nine = full;
  nine.speed.relative.games = 9;
  RunAnalysis none = full;
  none.speed.relative = {};
  RunAnalysis cpu = cpu_timed_run(rng, {});
  RunAnalysis cpu_nine = cpu;
  cpu_nine.speed.cpu.games = 9;
  RunAnalysis cpu_missing = cpu;
  cpu_missing.speed.cpu = {};
  const struct {
    const char* name;
    const RunAnalysis& current;
    const RunAnalysis& baseline;
    std::string detail;
    std::string note;
  } cases[] = {
      {"nine games with both sides timed", nine, full,
       "too few timed games: both sides timed their moves in 10 and 9 games, and at least 10 are "
       "required per run",
       "too few timed games, and no CPU time was recorded"},
      {"no opponent timed", none, full,
       "the opponents report no search speed: the anchor's own speed measures the machine's load "
       "as much as the engine",
       "the opponents report no search speed, and no CPU time was recorded"},
      {"nine games with CPU time", cpu_nine, cpu,
       "too few timed games: the anchor's CPU time is recorded in 16 and 9 games, and at least "
       "10 are required per run",
       "too few timed games"},
      {"no CPU time in the current run", cpu_missing, cpu, "", ""},
  };
  for (const auto& c : cases) {
    const auto nps = signal(compute_comparison_signals(c.baseline, c.current, true), Metric::Nps);
    if (c.detail.empty()) {
      EXPECT_TRUE(
          nps.detail.ends_with("; speed is taken over the wall clock, since the current "
                               "run records no CPU time of A's searches"))
          << nps.detail;
      continue;
    }
    EXPECT_EQ(nps.status, SignalStatus::Inconclusive) << c.name;
    EXPECT_TRUE(nps.detail.starts_with(c.detail)) << c.name << ": " << nps.detail;
    EXPECT_EQ(nps.note, c.note) << c.name;
  }
}

// With too few games even all wins against all losses cannot be told apart from chance; the
// signals say so rather than judge from a spread that one or two agreeing results make zero. The
// score's spread comes from its games, so it needs more of them than the failure rate: three
// wins against three losses is no proof at 95%, as the exact test agrees.
TEST(ComparisonSignals, TooFewGamesSeparateNothing) {
  const struct {
    const char* name;
    RunAnalysis baseline;
    RunAnalysis current;
    bool score_judged;
    bool rate_judged;
  } cases[] = {
      {"two wins against one loss", run(2, 0, 0), run(0, 1, 0), false, false},
      {"one win against one loss", run(1, 0, 0), run(0, 1, 0), false, false},
      {"one loss against two wins", run(0, 1, 0), run(2, 0, 0), false, false},
      {"three wins against three losses", run(3, 0, 0), run(0, 3, 0), false, true},
      {"four wins against four losses", run(4, 0, 0), run(0, 4, 0), true, true},
  };
  for (const auto& c : cases) {
    auto failing = with_failures(c.current, c.current.games);
    const auto signals = compute_comparison_signals(c.baseline, failing, true);
    for (auto [metric, judged] : {std::pair{Metric::Score, c.score_judged},
                                  std::pair{Metric::FailureRate, c.rate_judged}}) {
      const auto& s = signal(signals, metric);
      EXPECT_EQ(s.status != SignalStatus::Inconclusive, judged)
          << c.name << " " << metric_name(metric);
      if (!judged) {
        EXPECT_TRUE(s.detail.starts_with("too few games to separate anything: ")) << s.detail;
      }
    }
  }
}

// A run of game pairs in which the anchor made these points (0 to 2 in steps of a half) pair by
// pair.
RunAnalysis pairs_scoring(std::vector<double> points) {
  RunAnalysis a = run(0, 0, 0);
  Pentanomial p;
  double total = 0.0;
  for (double x : points) {
    ++p.counts[static_cast<size_t>(2.0 * x)];
    total += x;
  }
  a.pentanomial = p;
  a.games = 2 * points.size();
  a.wdl.draws = a.games;  // the tally is not what the score is judged on
  a.score = total / static_cast<double>(a.games);
  return a;
}

// Deterministic engines end every pair alike, so the pairs show no spread at all: a threshold
// of zero would call one point less a regression. Two pairs a run prove nothing; more are judged
// against the least spread so few pairs can hide.
TEST(ComparisonSignals, PairsThatAllEndedAlikeAreNoCertainty) {
  const auto two =
      signal(compute_comparison_signals(pairs_scoring({1, 1}), pairs_scoring({0.5, 0.5}), true),
             Metric::Score);
  EXPECT_EQ(two.status, SignalStatus::Inconclusive);
  EXPECT_EQ(two.detail,
            "too few games to separate anything: 4 and 4 games cannot tell all wins from all "
            "losses at 95%");

  const std::vector<double> level(8, 1.0);
  const auto same = signal(
      compute_comparison_signals(pairs_scoring(level), pairs_scoring(level), true), Metric::Score);
  EXPECT_EQ(same.status, SignalStatus::Stable);
  // Three in eight pairs could end a half point away unseen: 0.25² · 3/8 · 5/8 per pair, over
  // eight pairs a run, at Student's t for 14 degrees of freedom.
  EXPECT_NEAR(*same.threshold, 2.1448 * std::sqrt(2.0 * 0.0625 * 0.375 * 0.625 / 8.0), 1e-4);
  EXPECT_EQ(same.detail,
            fmt::format("independent-run 95% score-difference threshold is {:.4f}, with the spread "
                        "of both runs' pairs raised to the least that so few can hide",
                        *same.threshold));

  std::vector<double> one_pair_worse = level;
  one_pair_worse.back() = 0.5;
  EXPECT_EQ(
      signal(compute_comparison_signals(pairs_scoring(level), pairs_scoring(one_pair_worse), true),
             Metric::Score)
          .status,
      SignalStatus::Stable);
  // Every pair half a point down is a change no spread of so few pairs explains.
  EXPECT_EQ(signal(compute_comparison_signals(pairs_scoring(level),
                                              pairs_scoring(std::vector<double>(8, 0.5)), true),
                   Metric::Score)
                .status,
            SignalStatus::Regressed);
}

// The quantile meets its tabled values on both sides of the switch to the expansion, and the
// normal one far out.
TEST(ComparisonSignals, StudentsQuantileForTheUnitsCounted) {
  EXPECT_TRUE(std::isinf(student_t95(0)));
  EXPECT_NEAR(student_t95(2), 4.3027, 1e-4);
  EXPECT_NEAR(student_t95(9), 2.2622, 1e-4);
  EXPECT_NEAR(student_t95(14), 2.1448, 1e-4);
  EXPECT_NEAR(student_t95(15), 2.1314, 1e-4);
  EXPECT_NEAR(student_t95(30), 2.0423, 1e-4);
  EXPECT_NEAR(student_t95(1'000'000), 1.96, 1e-4);
  EXPECT_EQ(least_unit_variance(0, true), 0.0);
  EXPECT_EQ(least_unit_variance(4, true), 0.0625 * 0.25);
  EXPECT_EQ(least_unit_variance(300, false), 0.25 * 0.01 * 0.99);
}

// Losses on time come from a busy machine as well as from a slow engine: they are no engine
// failure in the failure rate.
TEST(ComparisonSignals, TimeLossesAreNoEngineFailures) {
  auto forfeits = run(20, 30, 0);
  forfeits.failures.time_losses = 25;
  const auto signals = compute_comparison_signals(run(25, 25, 0), forfeits, true);
  const auto& rate = signal(signals, Metric::FailureRate);
  EXPECT_EQ(rate.status, SignalStatus::Stable);
  EXPECT_EQ(rate.current, 0.0);
}

TEST(ComparisonSignals, NpsNeedsTimedSamplesInBothRuns) {
  auto signals = compute_comparison_signals(run(1, 0, 0), with_speed(run(1, 0, 0), 5, 50), true);
  EXPECT_EQ(signal(signals, Metric::Nps).detail, "one or both runs lack timed node samples");
}

// Failures are rare, and a rate of a few of them is judged by intervals that hold at such counts:
// 4 failures in 100 games against none is a chance of 6 in 100 (Fisher's exact test), no
// regression at 95%, where the normal approximation called it one; 10 against none still is one.
// Over many games a change below one percentage point is no change that matters.
TEST(ComparisonSignals, FailureRatesAreJudgedByIntervalsThatHoldAtFewFailures) {
  const struct {
    uint64_t games;
    uint64_t baseline_failures;
    uint64_t current_failures;
    SignalStatus status;
    double threshold;
  } cases[] = {
      {100, 0, 0, SignalStatus::Stable, 0.0370},    {100, 0, 4, SignalStatus::Stable, 0.0443},
      {100, 0, 5, SignalStatus::Regressed, 0.0467}, {100, 0, 10, SignalStatus::Regressed, 0.0581},
      {100, 4, 0, SignalStatus::Stable, 0.0443},    {100, 10, 0, SignalStatus::Improved, 0.0581},
      {100, 20, 20, SignalStatus::Stable, 0.1110},  {2000, 0, 19, SignalStatus::Stable, 0.01},
      {2000, 0, 30, SignalStatus::Regressed, 0.01},
  };
  for (const auto& c : cases) {
    const RunAnalysis even = run(c.games / 2, c.games / 2, 0);
    const auto signals = compute_comparison_signals(with_failures(even, c.baseline_failures),
                                                    with_failures(even, c.current_failures), true);
    const auto& rate = signal(signals, Metric::FailureRate);
    const std::string name = fmt::format("{} against {}", c.baseline_failures, c.current_failures);
    EXPECT_EQ(rate.status, c.status) << name << ": " << rate.detail;
    ASSERT_TRUE(rate.threshold) << name;
    EXPECT_NEAR(*rate.threshold, c.threshold, 1e-4) << name;
    EXPECT_NEAR(*rate.current,
                static_cast<double>(c.current_failures) / static_cast<double>(c.games), 1e-12)
        << name;
    EXPECT_EQ(rate.detail,
              "engine-attributable failures (crashes, stalls, illegal moves; time losses counted "
              "apart), judged by 95% Wilson score intervals with a one-percentage-point floor");
  }
}

// Wilson's interval stays inside 0 to 1 and is not empty at no events, where the normal
// approximation's is a point.
TEST(ComparisonSignals, WilsonsIntervalAtTheEnds) {
  const RateInterval none = wilson_interval(0, 100, 1.96);
  EXPECT_EQ(none.low, 0.0);
  EXPECT_NEAR(none.high, 1.96 * 1.96 / (100 + 1.96 * 1.96), 1e-12);
  const RateInterval all = wilson_interval(100, 100, 1.96);
  EXPECT_NEAR(all.low, 100 / (100 + 1.96 * 1.96), 1e-12);
  EXPECT_EQ(all.high, 1.0);
  const RateInterval half = wilson_interval(50, 100, 1.96);
  EXPECT_NEAR(half.low + half.high, 1.0, 1e-12);
  EXPECT_NEAR(half.high - half.low, 2 * 0.0962, 1e-3);
}

TEST(ComparisonSignals, AScoreChangeOfExactlyTheThresholdIsStable) {
  auto baseline = run(40, 40, 20);
  auto current = run(40, 40, 20);
  double threshold =
      *signal(compute_comparison_signals(baseline, current, true), Metric::Score).threshold;
  // Each run: variance 0.45 - 0.5^2 over 100 games, at Student's t for 198 degrees of freedom.
  EXPECT_NEAR(threshold, 1.9720 * std::sqrt(2.0 * 0.2 / 100.0), 1e-4);
  // From a baseline of 0 the difference is the threshold exactly.
  baseline.score = 0.0;
  current.score = threshold;
  auto at = signal(compute_comparison_signals(baseline, current, true), Metric::Score);
  EXPECT_EQ(at.status, SignalStatus::Stable);
  EXPECT_EQ(at.detail, "independent-run 95% score-difference threshold is 0.1247");
  baseline.score = 3 * threshold;
  EXPECT_EQ(signal(compute_comparison_signals(baseline, current, true), Metric::Score).status,
            SignalStatus::Regressed);
}

TEST(ComparisonSignals, RunsOfOtherParticipantsOrFormatsAreNotJudged) {
  auto other = run(5, 5, 0);
  other.participants = {"B", "A"};
  auto gauntlet = run(5, 5, 0);
  gauntlet.format = "gauntlet";
  for (const auto& current : {other, gauntlet}) {
    for (const auto& s : compute_comparison_signals(run(5, 5, 0), current, true)) {
      EXPECT_EQ(s.status, SignalStatus::Inconclusive);
      EXPECT_EQ(s.detail, "participant list or tournament format differs between runs");
    }
  }
}

struct VerdictCase {
  std::string name;
  std::vector<SignalStatus> statuses;
  ComparisonVerdict verdict;
};

class Verdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, ReadsOnlyTheStatuses) {
  std::vector<ComparisonSignal> signals;
  const Metric kMetrics[] = {Metric::Score, Metric::Nps, Metric::FailureRate};
  for (size_t i = 0; i < GetParam().statuses.size(); ++i) {
    signals.push_back(inconclusive_signal(kMetrics[i], ""));
    signals.back().status = GetParam().statuses[i];
  }
  EXPECT_EQ(comparison_verdict(signals), GetParam().verdict);
}

using enum SignalStatus;
INSTANTIATE_TEST_SUITE_P(
    Statuses, Verdict,
    testing::Values(
        VerdictCase{"Pass", {Improved, Inconclusive, Stable}, ComparisonVerdict::Pass},
        VerdictCase{"AllInconclusive",
                    {Inconclusive, Inconclusive, Inconclusive},
                    ComparisonVerdict::Inconclusive},
        VerdictCase{"AnyRegressed", {Improved, Improved, Regressed}, ComparisonVerdict::Regression},
        VerdictCase{
            "NoScoreNoPass", {Inconclusive, Stable, Stable}, ComparisonVerdict::Inconclusive},
        VerdictCase{"NoScoreButARegression",
                    {Inconclusive, Inconclusive, Regressed},
                    ComparisonVerdict::Regression}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vantorelle
