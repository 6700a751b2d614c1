#include "diagnostics/comparison.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "config/engine_resolution.hpp"
#include "config/loader.hpp"
#include "diagnostics/engine_changes.hpp"
#include "diagnostics/interpreter_command.hpp"
#include "engine/protocol_signs.hpp"
#include "log/event_sink.hpp"
#include "platform/dir_handle.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kConfigFileName = "config.toml";

// A run is compared only from regular files: a FIFO in place of its log or configuration would
// hang the comparison and a link to a device (/dev/zero) would feed it without end. The check
// never blocks; a file that is missing or unreadable is left to the reading that follows, which
// says so itself.
Result<void> refuse_special_inputs(const std::filesystem::path& dir) {
  auto handle = platform::DirHandle::open(dir);
  if (!handle) return {};
  for (std::string_view name : {kConfigFileName, kEventLogFileName}) {
    auto file = handle->open_regular(name);
    if (file || !(platform::is_not_regular_error(file.error()) ||
                  platform::is_symlink_error(file.error()))) {
      continue;
    }
    return std::unexpected(CoreError::config(
        fmt::format("{} is not a regular file; runs are compared only from regular files",
                    path_display(dir / name))));
  }
  return {};
}

// A failure names the file, as the reading of the log does: a directory that is no run lacks it.
Result<TournamentConfig> load_run_config(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kConfigFileName;
  auto config = load_recorded_config(path);
  if (config) return config;
  return std::unexpected(
      std::move(config.error()).with_context(fmt::format("reading {}", path_display(path))));
}

// The first participant the baseline's first tournament_started names; nothing when the log has
// no such event or it names nobody. The log is read only up to that event.
Result<std::optional<std::string>> first_announced_participant(const std::filesystem::path& dir) {
  std::optional<std::string> first;
  auto read = for_each_logged_event(
      dir, [](std::string_view) {},
      [&](LoggedEvent& event) {
        const auto* started = std::get_if<TournamentStarted>(&event.event);
        if (started == nullptr) return true;
        if (!started->participants.empty()) first = started->participants.front();
        return false;
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return first;
}

Result<std::string> choose_anchor(const std::optional<std::string>& given,
                                  const std::filesystem::path& baseline_dir,
                                  const TournamentConfig& baseline) {
  if (given) return *given;
  auto announced = first_announced_participant(baseline_dir);
  if (!announced) return std::unexpected(std::move(announced.error()));
  if (*announced) return std::move(**announced);
  if (!baseline.engine.empty() && baseline.engine.front().name) {
    return *baseline.engine.front().name;
  }
  return std::unexpected(CoreError::config("baseline has no participant to compare"));
}

Result<RunAnalysis> analyze_run_dir(const std::filesystem::path& dir,
                                    const TournamentConfig& config, const std::string& anchor,
                                    const LogWarningSink& warn) {
  RunAnalyzer analyzer(dir, config, anchor);
  auto read = for_each_logged_event(dir, warn, [&](LoggedEvent& event) {
    analyzer.add(event);
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return analyzer.finish();
}

SameHardware same_hardware(const RunAnalysis& b, const RunAnalysis& c) {
  if (!b.hardware || !c.hardware) return std::nullopt;
  return b.hardware->fingerprint == c.hardware->fingerprint;
}

std::vector<std::string> comparability_warnings(const RunAnalysis& b, const RunAnalysis& c,
                                                SameHardware hardware) {
  std::vector<std::string> warnings;
  if (b.participants != c.participants) {
    warnings.emplace_back(
        "participant lists differ; strength changes may include opponent-pool "
        "effects");
  }
  if (b.seed != c.seed) {
    warnings.emplace_back("tournament seeds differ; opening and pairing samples may differ");
  }
  if (!hardware) {
    warnings.emplace_back(
        "one or both logs predate hardware capture; search-speed comparison is inconclusive");
  } else if (!*hardware) {
    warnings.emplace_back("hardware fingerprints differ; search-speed comparison is inconclusive");
  }
  if (!b.finished || !c.finished) {
    warnings.emplace_back("one or both runs are unfinished; evidence is provisional");
  }
  for (const auto& [label, run] : {std::pair{"baseline", &b}, std::pair{"current", &c}}) {
    if (run->finished) continue;
    warnings.push_back(
        run->planned_games
            ? fmt::format("{} run is unfinished: {} of {} planned games played", label,
                          run->played_games, *run->planned_games)
            : fmt::format("{} run is unfinished: {} games played", label, run->played_games));
  }
  return warnings;
}

// Two names for one directory compare a run with itself: every signal agrees by construction.
std::optional<std::string> same_run_warning(const std::filesystem::path& baseline,
                                            const std::filesystem::path& current) {
  std::error_code ec;
  if (!std::filesystem::equivalent(baseline, current, ec) || ec) return std::nullopt;
  return fmt::format(
      "baseline and current are the same run ({}): a run compared with itself shows no change",
      path_display(current));
}

// Whether two logs hold the same bytes: a copy of a run, or its backup, is the run itself. Read
// in blocks, so that a log of any length is never held whole; a log that cannot be read is no
// copy (its reading for the analysis has succeeded already, so this is only a race).
bool same_log_bytes(const std::filesystem::path& baseline, const std::filesystem::path& current) {
  auto b = platform::open_own_file_for_reading(baseline / kEventLogFileName);
  auto c = platform::open_own_file_for_reading(current / kEventLogFileName);
  if (!b || !c) return false;
  auto size = platform::file_size(b->get());
  auto other_size = platform::file_size(c->get());
  if (!size || !other_size || *size != *other_size) return false;
  constexpr size_t kBlock = size_t{1} << 16;
  std::string b_block(kBlock, '\0');
  std::string c_block(kBlock, '\0');
  for (uint64_t offset = 0; offset < *size; offset += kBlock) {
    auto b_read = platform::read_at(b->get(), offset, b_block);
    auto c_read = platform::read_at(c->get(), offset, c_block);
    if (!b_read || !c_read || *b_read != *c_read || *b_read == 0) return false;
    if (std::string_view(b_block).substr(0, *b_read) !=
        std::string_view(c_block).substr(0, *c_read)) {
      return false;
    }
  }
  return true;
}

// Two directories whose logs are one recording, byte for byte: the same start and the same
// events, so every signal agrees by construction, as for one directory under two names.
std::optional<std::string> same_recording_warning(const std::filesystem::path& baseline,
                                                  const std::filesystem::path& current) {
  if (!same_log_bytes(baseline, current)) return std::nullopt;
  return fmt::format(
      "baseline and current are the same recorded run (same start and events): {} is a copy of "
      "{}, and a run compared with its copy shows no change",
      path_display(current), path_display(baseline));
}

// Time losses are counted apart from the engine's failures: a machine busier in one run than in
// the other makes them as surely as a slower engine.
std::optional<std::string> time_loss_warning(const RunAnalysis& b, const RunAnalysis& c) {
  if (b.failures.time_losses == 0 && c.failures.time_losses == 0) return std::nullopt;
  return fmt::format(
      "the anchor lost {} of {} baseline games and {} of {} current games on time; time losses "
      "are counted apart from engine failures, since the machine's load causes them too",
      b.failures.time_losses, b.games, c.failures.time_losses, c.games);
}

std::string unfinished_reason(const RunAnalysis& b, const RunAnalysis& c) {
  std::string_view which = !b.finished && !c.finished ? "both runs are"
                           : !b.finished              ? "the baseline run is"
                                                      : "the current run is";
  return fmt::format("{} unfinished: a verdict needs the evidence of finished runs", which);
}

// How far a run got, as a reason ends.
std::string games_played_text(const RunAnalysis& run) {
  return run.planned_games
             ? fmt::format("{} of {} planned games played", run.played_games, *run.planned_games)
             : fmt::format("{} games played", run.played_games);
}

// What cut a run short, whose failure it was and how far the run got.
std::string cut_short_text(std::string_view label, const RunAnalysis& run) {
  if (stopped_by_start_failure(run)) {
    const LoggedStartFailure& failure = *run.start_failure;
    std::string text = fmt::format("the {} run stopped early: {} could not {}", label,
                                   failure.engine, failure.restart ? "restart" : "start");
    if (failure.game) text += fmt::format(" for game {}", *failure.game);
    if (!failure.detail.empty()) text += fmt::format(" ({})", failure.detail);
    return text + ": " + games_played_text(run);
  }
  std::string text =
      fmt::format("the {} run stopped early ({})", label, run.stop_cause.value_or("no cause"));
  if (run.stopped_by) {
    text += fmt::format(" on a failure of {}", *run.stopped_by);
    if (run.stop_game) text += fmt::format(" in game {}", *run.stop_game);
  }
  return text + ": " + games_played_text(run);
}

// Whether the anchor's start ended the run by running out of time while the engine still ran: a
// busy machine makes an engine slow to answer as surely as a fault does.
bool start_timed_out_by_anchor(const RunAnalysis& run) {
  return stopped_by_start_failure(run) && run.start_failure->engine == run.anchor &&
         start_timed_out(run.start_failure->detail);
}

// A run cut short by a failure is never a pass: its pairs leave out the game that ended it, and
// its plan was not played. The anchor's own failure in the current run (a crash, or a start that
// failed) is a regression, unless it cut the baseline short as well or was a start that only
// timed out; any other leaves nothing to judge from. Whether it decided the verdict.
bool decide_by_cut_short_runs(ComparisonReport& report) {
  const RunAnalysis& b = report.baseline;
  const RunAnalysis& c = report.current;
  const bool baseline_cut = cut_short(b);
  const bool current_cut = cut_short(c);
  if (!baseline_cut && !current_cut) return false;
  const bool timed_out = start_timed_out_by_anchor(c);
  if (current_cut && stopped_by_anchor(c) && !(baseline_cut && stopped_by_anchor(b)) &&
      !timed_out) {
    report.verdict = ComparisonVerdict::Regression;
    report.verdict_reason = cut_short_text("current", c) + "; the failure is the anchor's";
    return true;
  }
  report.verdict = ComparisonVerdict::Inconclusive;
  std::vector<std::string> cuts;
  if (baseline_cut) cuts.push_back(cut_short_text("baseline", b));
  if (current_cut) cuts.push_back(cut_short_text("current", c));
  if (timed_out) {
    cuts.push_back(
        fmt::format("{}'s start timed out while it kept running, which a busy machine "
                    "causes as well as a fault",
                    c.anchor));
  }
  report.verdict_reason =
      fmt::format("{}; a verdict needs runs that ended as planned", fmt::join(cuts, "; "));
  return true;
}

// "speed not judged: the opponent's binary changed" for each signal left unjudged.
std::vector<std::string> unjudged_notes(const std::vector<ComparisonSignal>& signals) {
  std::vector<std::string> notes;
  for (const ComparisonSignal& signal : signals) {
    if (signal.status != SignalStatus::Inconclusive || signal.note.empty()) continue;
    notes.push_back(fmt::format("{} not judged: {}", metric_label(signal.metric), signal.note));
  }
  return notes;
}

void write_verdict_json(json::Writer& w, ComparisonVerdict verdict) {
  static constexpr std::array<std::string_view, 3> kNames = {"pass", "regression", "inconclusive"};
  w.string(kNames[static_cast<size_t>(verdict)]);
}

}  // namespace

Result<ComparisonReport> compare_runs(const std::filesystem::path& baseline,
                                      const std::filesystem::path& current,
                                      const std::optional<std::string>& anchor,
                                      const LogWarningSink& warn) {
  for (const auto* dir : {&baseline, &current}) {
    if (auto plain = refuse_special_inputs(*dir); !plain) return std::unexpected(plain.error());
  }
  auto b_config = load_run_config(baseline);
  if (!b_config) return std::unexpected(std::move(b_config.error()));
  auto c_config = load_run_config(current);
  if (!c_config) return std::unexpected(std::move(c_config.error()));
  ComparisonReport report;
  auto chosen = choose_anchor(anchor, baseline, *b_config);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  report.anchor = std::move(*chosen);
  auto b = analyze_run_dir(baseline, *b_config, report.anchor, warn);
  if (!b) return std::unexpected(std::move(b.error()));
  report.baseline = std::move(*b);
  auto c = analyze_run_dir(current, *c_config, report.anchor, warn);
  if (!c) return std::unexpected(std::move(c.error()));
  report.current = std::move(*c);
  report.same_hardware = same_hardware(report.baseline, report.current);
  report.warnings = comparability_warnings(report.baseline, report.current, report.same_hardware);
  if (auto same = same_run_warning(baseline, current)) {
    report.warnings.push_back(std::move(*same));
  } else if (auto copy = same_recording_warning(baseline, current)) {
    report.warnings.push_back(std::move(*copy));
  }
  if (auto time = time_loss_warning(report.baseline, report.current)) {
    report.warnings.push_back(std::move(*time));
  }
  auto differences = diff_run_configs(*b_config, *c_config);
  if (!differences) return std::unexpected(std::move(differences.error()));
  report.config_differences = std::move(*differences);
  report.anchor_entry = anchor_engine_entry(*b_config, report.baseline.participants, report.anchor);
  if (const auto entry = report.anchor_entry) {
    for (auto [run, config] :
         {std::pair{&report.baseline, &*b_config}, std::pair{&report.current, &*c_config}}) {
      if (*entry < config->engine.size()) {
        const EngineConfig entry_config = overlay_each(config->engine[*entry], config->each);
        run->anchor_interpreter = run_interpreter(*run, entry_config);
      }
    }
  }
  report.changes = engine_changes(report.config_differences, report.anchor_entry, report.baseline,
                                  report.current);
  report.signals = compute_comparison_signals(report.baseline, report.current, report.same_hardware,
                                              report.changes);
  decide_comparison_verdict(report);
  return report;
}

void decide_comparison_verdict(ComparisonReport& report) {
  report.verdict_reason.clear();
  report.verdict_notes.clear();
  if (decide_by_cut_short_runs(report)) return;
  if (!report.baseline.finished || !report.current.finished) {
    report.verdict = ComparisonVerdict::Inconclusive;
    report.verdict_reason = unfinished_reason(report.baseline, report.current);
    return;
  }
  const std::vector<ComparisonSignal>& signals = report.signals;
  report.verdict = comparison_verdict(signals);
  if (report.verdict != ComparisonVerdict::Inconclusive) {
    report.verdict_notes = unjudged_notes(signals);
    return;
  }
  // The score says best why: it needs only finished games, and without it nothing passes.
  auto score = std::ranges::find(signals, Metric::Score, &ComparisonSignal::metric);
  const bool nothing_judged = std::ranges::all_of(
      signals, [](const ComparisonSignal& s) { return s.status == SignalStatus::Inconclusive; });
  if (score == signals.end()) {
    report.verdict_reason = "no signal could be judged";
  } else if (nothing_judged) {
    report.verdict_reason = fmt::format("no signal could be judged; score: {}", score->detail);
  } else {
    report.verdict_reason = fmt::format("the score could not be judged: {}", score->detail);
  }
}

ComparisonVerdict comparison_verdict(const std::vector<ComparisonSignal>& signals) {
  auto has = [&](SignalStatus status) {
    return [status](const ComparisonSignal& s) { return s.status == status; };
  };
  if (std::ranges::any_of(signals, has(SignalStatus::Regressed))) {
    return ComparisonVerdict::Regression;
  }
  // A stable speed or failure rate says nothing of strength: a pass needs a judged score.
  auto score = std::ranges::find(signals, Metric::Score, &ComparisonSignal::metric);
  if (std::ranges::all_of(signals, has(SignalStatus::Inconclusive)) ||
      (score != signals.end() && score->status == SignalStatus::Inconclusive)) {
    return ComparisonVerdict::Inconclusive;
  }
  return ComparisonVerdict::Pass;
}

Result<void> write_comparison_report_json(json::Writer& w, const ComparisonReport& report) {
  for (const auto* run : {&report.baseline, &report.current}) {
    if (path_utf8_text(run->run_dir) == nullptr) return std::unexpected(path_not_utf8_error());
  }
  w.begin_object();
  w.key("schema_version").unsigned_integer(report.schema_version);
  w.key("anchor").string(report.anchor);
  w.key("baseline");
  (void)write_run_analysis_json(w, report.baseline);
  w.key("current");
  (void)write_run_analysis_json(w, report.current);
  if (report.same_hardware) w.key("same_hardware").boolean(*report.same_hardware);
  w.key("config_differences").begin_array();
  for (const auto& difference : report.config_differences) {
    write_config_difference_json(w, difference);
  }
  w.end_array();
  w.key("signals").begin_array();
  for (const auto& signal : report.signals) write_comparison_signal_json(w, signal);
  w.end_array();
  w.key("warnings").begin_array();
  for (const auto& warning : report.warnings) w.string(warning);
  w.end_array();
  w.key("verdict");
  write_verdict_json(w, report.verdict);
  w.key("verdict_notes").begin_array();
  for (const auto& note : report.verdict_notes) w.string(note);
  w.end_array();
  if (!report.verdict_reason.empty()) w.key("verdict_reason").string(report.verdict_reason);
  if (report.changes.anchor_binary) {
    w.key("engines").begin_array();
    write_engine_binary_json(w, *report.changes.anchor_binary);
    for (const auto& binary : report.changes.opponent_binaries) write_engine_binary_json(w, binary);
    w.end_array();
  }
  w.end_object();
  return {};
}

}  // namespace vantorelle
