#include "comparison_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "diagnostics/speed_signal.hpp"
#include "util/fmt_instances.hpp"

namespace vantorelle {
namespace {

std::string_view verdict_name(ComparisonVerdict verdict) {
  static constexpr std::array<std::string_view, 3> kNames = {"Pass", "Regression", "Inconclusive"};
  return kNames[static_cast<size_t>(verdict)];
}

std::string_view status_name(SignalStatus status) {
  static constexpr std::array<std::string_view, 4> kNames = {"Improved", "Stable", "Regressed",
                                                             "Inconclusive"};
  return kNames[static_cast<size_t>(status)];
}

// A text as itself, anything else as compact JSON.
std::string value_text(const std::optional<json::Value>& value) {
  if (!value) return "(absent)";
  if (const auto* text = value->as_string()) return *text;
  return json::to_compact(*value);
}

// The games the score and Elo rest on, when they are not all of the anchor's: the score of
// completed pairs leaves out a game whose partner was never played, such as the one that ended a
// run cut short.
std::string paired_games_text(const RunAnalysis& run) {
  if (!run.pentanomial) return "";
  const uint64_t paired = 2 * run.pentanomial->pairs();
  if (paired >= run.games) return "";
  const uint64_t left_out = run.games - paired;
  return fmt::format(" of the {} games in completed pairs ({} unpaired game{} left out)", paired,
                     left_out, left_out == 1 ? "" : "s");
}

// An even score is an Elo of -0.0, which reads as a loss; it is shown as +0.0. A run without a
// game of the anchor has no score, and says so instead of an even one.
std::string run_line(std::string_view label, const RunAnalysis& run) {
  if (run.games == 0) {
    return run.played_games == 0 ? fmt::format("{} no games\n", label)
                                 : fmt::format("{} no games of {} ({} games of others)\n", label,
                                               run.anchor, run.played_games);
  }
  return fmt::format(
      "{} {} games (W-L-D {}-{}-{}) \u00b7 score {:.2f}%{} \u00b7 Elo {:+.1f} \u00b1{:.1f}\n",
      label, run.games, run.wdl.wins, run.wdl.losses, run.wdl.draws, run.score * 100.0,
      paired_games_text(run), run.elo + 0.0, run.elo_error);
}

// A speed over a run's games.
struct FigureOf {
  std::optional<double> figure;
  uint64_t games = 0;
};

// The figure, where its games are as many as a signal needs: fewer say nothing (two games of a
// run cut short can show any speed).
std::optional<double> shown_figure(const FigureOf& f) {
  return f.games >= kMinSpeedGames ? f.figure : std::nullopt;
}

std::string figure_text(const FigureOf& f, std::string_view format, std::string_view none) {
  if (!f.figure || f.games == 0) return std::string(none);
  if (!shown_figure(f)) return fmt::format("{} games, too few for a figure", f.games);
  return fmt::format(fmt::runtime(format), *f.figure, f.games);
}

std::string change_text(std::optional<double> b, std::optional<double> c) {
  if (!b || !c || *b <= 0.0) return "";
  return fmt::format(" ({:+.1f}%)", 100.0 * (*c / *b - 1.0));
}

// "baseline X, current Y (+z%)" for one figure of both runs.
std::string both_runs(const FigureOf& b, const FigureOf& c, std::string_view format,
                      std::string_view none) {
  return fmt::format("baseline {}, current {}{}", figure_text(b, format, none),
                     figure_text(c, format, none), change_text(shown_figure(b), shown_figure(c)));
}

constexpr std::string_view kNpsFormat = "{:.0f} nps over {} games";
constexpr std::string_view kRatioFormat = "{:.3f}\u00d7 over {} games";

FigureOf wall_figure(const SpeedStats& speed) {
  return {speed.nps, speed.timed_games};
}
FigureOf wall_relative_figure(const SpeedStats& speed) {
  return {speed_of(speed.relative), speed.relative.games};
}
FigureOf cpu_figure(const SpeedStats& speed) {
  const auto per_us = speed_of(speed.cpu);
  return {per_us ? std::optional(*per_us * 1e6) : std::nullopt, speed.cpu.games};
}
FigureOf cpu_relative_figure(const SpeedStats& speed) {
  return {speed_of(speed.cpu_relative), speed.cpu_relative.games};
}

// Speed over CPU time, as the signal weighs it, and over the wall clock, shown only.
std::string cpu_speed_lines(const ComparisonReport& report) {
  const SpeedStats& b = report.baseline.speed;
  const SpeedStats& c = report.current.speed;
  std::string text =
      fmt::format("  nodes per CPU-second: {}\n",
                  both_runs(cpu_figure(b), cpu_figure(c), kNpsFormat, "no CPU time recorded"));
  if (b.cpu_relative.games > 0 || c.cpu_relative.games > 0) {
    text += fmt::format("  per CPU-second against the opponents in the same games: {}\n",
                        both_runs(cpu_relative_figure(b), cpu_relative_figure(c), kRatioFormat,
                                  "no game with both sides' CPU time"));
  }
  return text + fmt::format(
                    "  over the wall clock, which the machine's load moves (shown, not "
                    "judged): {}\n",
                    both_runs(wall_figure(b), wall_figure(c), kNpsFormat, "no timed moves"));
}

// The two speeds the nps signal weighs, and what they are made of: a reader who sees a speed
// verdict must be able to tell an engine that changed from a machine that was busier.
std::string speed_lines(const ComparisonReport& report) {
  const SpeedStats& b = report.baseline.speed;
  const SpeedStats& c = report.current.speed;
  if (b.cpu.games > 0 || c.cpu.games > 0) return cpu_speed_lines(report);
  std::string text = fmt::format(
      "  speeds: {}\n", both_runs(wall_figure(b), wall_figure(c), kNpsFormat, "no timed moves"));
  if (b.relative.games == 0 && c.relative.games == 0) {
    return text + fmt::format(
                      "  speed rests on the nodes and search times {} reported for its own "
                      "moves: it measures the machine's load during each run as much as the "
                      "engine, so it is shown, not judged\n",
                      report.anchor);
  }
  text += fmt::format("  against the opponents in the same games: {}\n",
                      both_runs(wall_relative_figure(b), wall_relative_figure(c), kRatioFormat,
                                "no game with both sides timed"));
  if (report.changes.opponent_changed()) {
    return text + fmt::format(
                      "  {}: the speed relative to it would judge the opponent, and {}'s own "
                      "speed the machine's load, so both are shown, not judged\n",
                      report.changes.opponent_change_note(), report.anchor);
  }
  return text +
         "  the speed relative to the opponents cancels the machine's load, which slows both "
         "engines of a game alike\n";
}

// What each run recorded of each engine's binary, the anchor's first.
std::string engine_lines(const EngineChanges& changes) {
  if (!changes.anchor_binary) return "";
  std::string text = "engines:\n";
  text += fmt::format("  {}\n", changes.anchor_binary->text);
  for (const EngineBinary& binary : changes.opponent_binaries) {
    text += fmt::format("  {}\n", binary.text);
  }
  return text;
}

}  // namespace

std::string render_comparison_text(const ComparisonReport& report) {
  const std::string notes = report.verdict_notes.empty()
                                ? ""
                                : fmt::format(" ({})", fmt::join(report.verdict_notes, "; "));
  std::string text =
      fmt::format("{}{}{}{}\nanchor: {}\n", verdict_name(report.verdict), notes,
                  report.verdict_reason.empty() ? "" : ": ", report.verdict_reason, report.anchor);
  text += run_line("baseline:", report.baseline);
  text += run_line("current: ", report.current);
  auto out = std::back_inserter(text);
  for (const auto& signal : report.signals) {
    fmt::format_to(out, "[{}] {:<14} {}\n", status_name(signal.status), metric_name(signal.metric),
                   signal.detail);
    if (signal.metric == Metric::Nps) text += speed_lines(report);
  }
  text += engine_lines(report.changes);
  const auto& differences = report.config_differences;
  fmt::format_to(out, "configuration: {} changed field(s), {} performance-relevant\n",
                 differences.size(),
                 std::ranges::count_if(differences, &ConfigDifference::performance_relevant));
  for (const auto& d : differences) {
    fmt::format_to(out, "  {}: {} \u2192 {}{}\n", d.path, value_text(d.baseline),
                   value_text(d.current), d.performance_relevant ? "" : " (metadata/output only)");
  }
  for (const auto& warning : report.warnings) fmt::format_to(out, "warning: {}\n", warning);
  return text;
}

}  // namespace vantorelle
