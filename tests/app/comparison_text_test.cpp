// The text form of a run comparison.
#include "comparison_text.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vantorelle {
namespace {

TEST(ComparisonText, PrintsRunsSignalsDifferencesAndWarnings) {
  ComparisonReport report;
  report.verdict = ComparisonVerdict::Regression;
  report.anchor = "sf";
  report.baseline.games = 40;
  report.baseline.score = 0.5;
  report.baseline.elo = -0.0;
  report.baseline.elo_error = 680.97;
  report.current.games = 38;
  report.current.score = 0.4234;
  report.current.elo = -53.66;
  report.current.elo_error = 40.04;
  report.signals = {{Metric::Score, SignalStatus::Regressed, 0.5, 0.42, -0.08, 0.05, "judged"},
                    inconclusive_signal(Metric::Nps, "no samples")};
  report.config_differences = {
      {"/engine/0/option/Threads", "engine", true, json::Value::integer(1),
       json::Value::integer(4)},
      {"/event", "metadata", false, json::Value::string("Cup"), std::nullopt},
      {"/engine/1", "engine", true, std::nullopt,
       json::parse(R"({"env":{"K":"<redacted>"},"name":"x"})").value()}};
  report.warnings = {"one or both runs are unfinished; evidence is provisional"};
  EXPECT_EQ(render_comparison_text(report),
            "Regression\n"
            "anchor: sf\n"
            "baseline: 40 games (W-L-D 0-0-0) \u00b7 score 50.00% \u00b7 Elo +0.0 \u00b1681.0\n"
            "current:  38 games (W-L-D 0-0-0) \u00b7 score 42.34% \u00b7 Elo -53.7 \u00b140.0\n"
            "[Regressed] score          judged\n"
            "[Inconclusive] nps            no samples\n"
            "  speeds: baseline no timed moves, current no timed moves\n"
            "  speed rests on the nodes and search times sf reported for its own moves: it "
            "measures the machine's load during each run as much as the engine, so it is shown, "
            "not judged\n"
            "configuration: 3 changed field(s), 2 performance-relevant\n"
            "  /engine/0/option/Threads: 1 \u2192 4\n"
            "  /event: Cup \u2192 (absent) (metadata/output only)\n"
            "  /engine/1: (absent) \u2192 {\"env\":{\"K\":\"<redacted>\"},\"name\":\"x\"}\n"
            "warning: one or both runs are unfinished; evidence is provisional\n");
}

// The score of completed pairs leaves out a game without its partner, such as the anchor's loss
// that ended a run: beside the tally of all its games, the line says so.
TEST(ComparisonText, AScoreOfFewerGamesThanTheTallySaysWhichItLeavesOut) {
  ComparisonReport report;
  report.verdict = ComparisonVerdict::Regression;
  report.verdict_reason = "the current run stopped early";
  report.current.games = 5;
  report.current.wdl = {0, 1, 4};
  report.current.pentanomial = Pentanomial{{0, 0, 2, 0, 0}};
  report.baseline.games = 16;
  report.baseline.wdl = {0, 0, 16};
  report.baseline.pentanomial = Pentanomial{{0, 0, 8, 0, 0}};
  const std::string text = render_comparison_text(report);
  EXPECT_NE(text.find("\nbaseline: 16 games (W-L-D 0-0-16) \u00b7 score 50.00% \u00b7 Elo"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\ncurrent:  5 games (W-L-D 0-1-4) \u00b7 score 50.00% of the 4 games in "
                      "completed pairs (1 unpaired game left out) \u00b7 Elo"),
            std::string::npos)
      << text;
}

// The text of a report on runs that timed the anchor's moves alone, over the wall clock, at these
// speeds over these games, under a speed signal of this detail.
std::string own_speeds_text(double baseline_nps, uint64_t baseline_games, double current_nps,
                            uint64_t current_games, std::string_view detail) {
  ComparisonReport report;
  report.anchor = "sf";
  report.baseline.speed.nps = baseline_nps;
  report.baseline.speed.timed_games = baseline_games;
  report.current.speed.nps = current_nps;
  report.current.speed.timed_games = current_games;
  report.signals = {inconclusive_signal(Metric::Nps, detail)};
  return render_comparison_text(report);
}

// The two speeds the signal weighs stand under it, whatever it decided.
TEST(ComparisonText, TheSpeedsOfBothRunsStandUnderTheSpeedSignal) {
  const std::string text =
      own_speeds_text(1'200'000.0, 40, 1'140'000.0, 38, "speeds vary too much");
  EXPECT_NE(text.find("[Inconclusive] nps            speeds vary too much\n"
                      "  speeds: baseline 1200000 nps over 40 games, current 1140000 nps over 38 "
                      "games (-5.0%)\n"
                      "  speed rests on the nodes and search times sf reported"),
            std::string::npos)
      << text;
}

// Measured against the opponents, the speeds say so, and an inconclusive verdict says why on its
// own line.
TEST(ComparisonText, RelativeSpeedsAndTheReasonOfAnInconclusiveVerdict) {
  ComparisonReport report;
  report.anchor = "sf";
  report.verdict = ComparisonVerdict::Inconclusive;
  report.verdict_reason =
      "the current run is unfinished: a verdict needs the evidence of "
      "finished runs";
  for (auto [speed, factor] :
       {std::pair{&report.baseline.speed, 1.0}, std::pair{&report.current.speed, 0.9}}) {
    speed->nps = 1'000'000.0 * factor;
    speed->timed_games = 20;
    const auto nodes = static_cast<uint64_t>(100'000 * factor);
    for (int game = 0; game < 20; ++game)
      add_relative_speed(*speed, {nodes, 100, 1}, {100'000, 100, 1});
  }
  report.signals = {inconclusive_signal(Metric::Nps, "judged")};
  const std::string text = render_comparison_text(report);
  EXPECT_TRUE(
      text.starts_with("Inconclusive: the current run is unfinished: a verdict needs the "
                       "evidence of finished runs\nanchor: sf\n"))
      << text;
  EXPECT_NE(text.find("  speeds: baseline 1000000 nps over 20 games, current 900000 nps over 20 "
                      "games (-10.0%)\n"
                      "  against the opponents in the same games: baseline 1.000\u00d7 over 20 "
                      "games, current 0.900\u00d7 over 20 games (-10.0%)\n"
                      "  the speed relative to the opponents cancels the machine's load, which "
                      "slows both engines of a game alike\n"),
            std::string::npos)
      << text;
}

// A run cut short after two games has no speed to show: a figure of fewer games than a signal
// needs is left out, and so is its change.
TEST(ComparisonText, NoSpeedFigureFromTooFewGames) {
  const std::string text = own_speeds_text(22'000.0, 40, 17'900'000.0, 2, "too few");
  EXPECT_NE(text.find("  speeds: baseline 22000 nps over 40 games, current 2 games, too few for a "
                      "figure\n"),
            std::string::npos)
      << text;
}

// With CPU time recorded, the speeds the signal weighs are per CPU-second; the wall clock's
// stands under them, shown only.
TEST(ComparisonText, CpuSpeedsStandAboveTheWallClocks) {
  ComparisonReport report;
  report.anchor = "sf";
  for (auto [speed, factor] :
       {std::pair{&report.baseline.speed, 1.0}, std::pair{&report.current.speed, 0.8}}) {
    speed->nps = 500'000.0;
    speed->timed_games = 12;
    const auto nodes = static_cast<uint64_t>(100'000 * factor);
    for (int game = 0; game < 12; ++game) {
      add_cpu_speed(*speed, {nodes, 200, 1, nodes, 100'000, 1},
                    {100'000, 200, 1, 100'000, 100'000, 1});
    }
  }
  report.signals = {inconclusive_signal(Metric::Nps, "judged")};
  const std::string text = render_comparison_text(report);
  EXPECT_NE(text.find("[Inconclusive] nps            judged\n"
                      "  nodes per CPU-second: baseline 1000000 nps over 12 games, current 800000 "
                      "nps over 12 games (-20.0%)\n"
                      "  per CPU-second against the opponents in the same games: baseline "
                      "1.000\u00d7 over 12 games, current 0.800\u00d7 over 12 games (-20.0%)\n"
                      "  over the wall clock, which the machine's load moves (shown, not judged): "
                      "baseline 500000 nps over 12 games, current 500000 nps over 12 games "
                      "(+0.0%)\n"),
            std::string::npos)
      << text;
}

// Against a changed opponent neither speed is a measure of the anchor: the lines under the speed
// signal say so.
TEST(ComparisonText, AChangedOpponentIsNamedUnderTheSpeeds) {
  ComparisonReport report;
  report.anchor = "sf1";
  for (auto* speed : {&report.baseline.speed, &report.current.speed}) {
    add_relative_speed(*speed, {100'000, 100, 1}, {100'000, 100, 1});
  }
  report.changes.opponent_fields = {"/engine/1/option/Use NNUE"};
  report.signals = {inconclusive_signal(Metric::Nps, "own")};
  const std::string text = render_comparison_text(report);
  EXPECT_NE(text.find("  the opponent's configuration changed: the speed relative to it would "
                      "judge the opponent, and sf1's own speed the machine's load, so both are "
                      "shown, not judged\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("cancels the machine's load"), std::string::npos) << text;
}

// The verdict's line names the signals it left unjudged, after its first word; the engines'
// binaries stand under the signals; a run without games says so, not an even score.
TEST(ComparisonText, TheVerdictLineNamesWhatItLeftUnjudged) {
  ComparisonReport report;
  report.anchor = "sf";
  report.verdict = ComparisonVerdict::Pass;
  report.verdict_notes = {"speed not judged: the opponent's binary changed",
                          "failure rate not judged: too few games"};
  report.baseline.games = 30;
  report.baseline.played_games = 30;
  report.current.anchor = "sf";
  report.current.played_games = 4;
  report.changes.anchor_binary =
      EngineBinary{"sf", BinaryChange::Same, "sf's binary is unchanged: SF (0123456789ab)"};
  report.changes.opponent_binaries = {
      {"op", BinaryChange::Changed, "op's binary changed: a \u2192 b"},
      {"other", BinaryChange::Unknown, "other's binary is unknown: neither run's log records it"}};
  const std::string text = render_comparison_text(report);
  EXPECT_TRUE(
      text.starts_with("Pass (speed not judged: the opponent's binary changed; failure "
                       "rate not judged: too few games)\nanchor: sf\n"))
      << text;
  EXPECT_NE(text.find("\ncurrent:  no games of sf (4 games of others)\n"), std::string::npos)
      << text;
  report.current.played_games = 0;
  EXPECT_NE(render_comparison_text(report).find("\ncurrent:  no games\n"), std::string::npos);
  EXPECT_NE(text.find("engines:\n"
                      "  sf's binary is unchanged: SF (0123456789ab)\n"
                      "  op's binary changed: a \u2192 b\n"
                      "  other's binary is unknown: neither run's log records it\n"
                      "configuration: "),
            std::string::npos)
      << text;
}

TEST(ComparisonText, NoDifferencesStillPrintTheConfigurationLine) {
  ComparisonReport report;
  report.verdict = ComparisonVerdict::Pass;
  EXPECT_NE(render_comparison_text(report).find("configuration: 0 changed field(s), 0 "
                                                "performance-relevant\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vantorelle
