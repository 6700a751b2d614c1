// The three comparison signals and the verdict drawn from them.
#include "diagnostics/comparison_signals.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "diagnostics/comparison.hpp"

namespace vantorelle {
namespace {

RunAnalysis run(uint64_t wins, uint64_t losses, uint64_t draws) {
  RunAnalysis a;
  a.participants = {"A", "B"};
  a.format = "match";
  a.wdl = {wins, losses, draws};
  a.games = wins + losses + draws;
  a.score = a.games == 0 ? 0.5
                         : (static_cast<double>(wins) + 0.5 * static_cast<double>(draws)) /
                               static_cast<double>(a.games);
  return a;
}

RunAnalysis with_speed(RunAnalysis a, double nps, uint64_t samples) {
  a.speed.nps = nps;
  a.speed.samples = samples;
  return a;
}

RunAnalysis with_failures(RunAnalysis a, uint64_t crashes) {
  a.failures.crashes = crashes;
  return a;
}

const ComparisonSignal& signal(const std::vector<ComparisonSignal>& signals,
                               std::string_view metric) {
  for (const auto& s : signals) {
    if (s.metric == metric) return s;
  }
  static const ComparisonSignal kMissing;
  ADD_FAILURE() << "no signal " << metric;
  return kMissing;
}

TEST(ComparisonSignals, AlwaysScoreNpsAndFailureRateInThisOrder) {
  auto signals = compute_comparison_signals(run(0, 0, 0), run(0, 0, 0), std::nullopt);
  ASSERT_EQ(signals.size(), 3u);
  EXPECT_EQ(signals[0], inconclusive_signal("score",
                                            "one or both runs contain no completed "
                                            "anchor games"));
  EXPECT_EQ(signals[1], inconclusive_signal("nps", "captured hardware classes do not match"));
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
  auto signals =
      compute_comparison_signals(with_speed(run(5, 5, 0), c.baseline, 10),
                                 with_speed(run(5, 5, 0), c.current, c.samples), c.same_hardware);
  const auto& nps = signal(signals, "nps");
  EXPECT_EQ(nps.status, c.status);
  EXPECT_EQ(nps.detail, c.detail);
  if (c.status != SignalStatus::Inconclusive) {
    EXPECT_EQ(nps.threshold, 50.0);
    EXPECT_EQ(nps.delta, c.current - c.baseline);
  }
}

const std::string kNpsJudged = "same-hardware aggregate throughput with a 5% practical threshold";

INSTANTIATE_TEST_SUITE_P(
    Speeds, NpsSignal,
    testing::Values(NpsCase{"WithinFivePercent", 1000, 960, 10, true, SignalStatus::Stable,
                            kNpsJudged},
                    NpsCase{"Slower", 1000, 940, 10, true, SignalStatus::Regressed, kNpsJudged},
                    NpsCase{"Faster", 1000, 1060, 10, true, SignalStatus::Improved, kNpsJudged},
                    NpsCase{"NineSamples", 1000, 940, 9, true, SignalStatus::Inconclusive,
                            "at least 10 timed move samples are required per run"},
                    NpsCase{"OtherHardware", 1000, 940, 10, false, SignalStatus::Inconclusive,
                            "captured hardware classes do not match"},
                    NpsCase{"UnknownHardware", 1000, 940, 10, std::nullopt,
                            SignalStatus::Inconclusive, "captured hardware classes do not match"}),
    [](const auto& tested) { return tested.param.name; });

TEST(ComparisonSignals, NpsNeedsTimedSamplesInBothRuns) {
  auto signals = compute_comparison_signals(run(1, 0, 0), with_speed(run(1, 0, 0), 5, 50), true);
  EXPECT_EQ(signal(signals, "nps").detail, "one or both runs lack timed node samples");
}

TEST(ComparisonSignals, FailureRateHasAOnePercentagePointFloor) {
  auto even = compute_comparison_signals(run(50, 50, 0), run(50, 50, 0), true);
  const auto& stable = signal(even, "failure_rate");
  EXPECT_EQ(stable.status, SignalStatus::Stable);
  EXPECT_EQ(stable.threshold, 0.01);
  EXPECT_EQ(stable.delta, 0.0);

  auto worse = compute_comparison_signals(run(50, 50, 0), with_failures(run(50, 50, 0), 5), true);
  const auto& regressed = signal(worse, "failure_rate");
  EXPECT_EQ(regressed.status, SignalStatus::Regressed);
  EXPECT_EQ(regressed.current, 0.05);
  EXPECT_NEAR(*regressed.threshold, 0.0427, 1e-4);
  EXPECT_EQ(regressed.detail, "engine-attributable failures with a 95%/one-percentage-point floor");

  auto better = compute_comparison_signals(with_failures(run(50, 50, 0), 5), run(50, 50, 0), true);
  EXPECT_EQ(signal(better, "failure_rate").status, SignalStatus::Improved);
}

TEST(ComparisonSignals, AScoreChangeOfExactlyTheThresholdIsStable) {
  auto baseline = run(40, 40, 20);
  auto current = run(40, 40, 20);
  double threshold =
      *signal(compute_comparison_signals(baseline, current, true), "score").threshold;
  // Each run: variance 0.45 - 0.5^2 over 100 games.
  EXPECT_NEAR(threshold, 1.96 * std::sqrt(2.0 * 0.2 / 100.0), 1e-12);
  // From a baseline of 0 the difference is the threshold exactly.
  baseline.score = 0.0;
  current.score = threshold;
  auto at = signal(compute_comparison_signals(baseline, current, true), "score");
  EXPECT_EQ(at.status, SignalStatus::Stable);
  EXPECT_EQ(at.detail, "independent-run 95% score-difference threshold is 0.1240");
  baseline.score = 3 * threshold;
  EXPECT_EQ(signal(compute_comparison_signals(baseline, current, true), "score").status,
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
  for (auto status : GetParam().statuses) {
    signals.push_back(inconclusive_signal("score", ""));
    signals.back().status = status;
  }
  EXPECT_EQ(comparison_verdict(signals), GetParam().verdict);
}

using enum SignalStatus;
INSTANTIATE_TEST_SUITE_P(
    Statuses, Verdict,
    testing::Values(VerdictCase{"Pass", {Improved, Inconclusive, Stable}, ComparisonVerdict::Pass},
                    VerdictCase{"AllInconclusive",
                                {Inconclusive, Inconclusive, Inconclusive},
                                ComparisonVerdict::Inconclusive},
                    VerdictCase{"AnyRegressed",
                                {Improved, Improved, Regressed},
                                ComparisonVerdict::Regression}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vantorelle
