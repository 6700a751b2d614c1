/*
 * Builds a baseline and a candidate Git revision with a build specification, then either stops
 * there or runs a tournament between them and writes a provenance JSON report. run_git_test goes
 * in a fixed order: resolve the repository and both commits, refuse an unfinished output
 * directory, load the build spec and cache, build, take a diff stat, load the tournament config,
 * put the artifacts into named engine profiles, derive a seed, redirect the output, play, and
 * write the report. Once the tournament claims its directory, a pending report with a null run is
 * written there. The pending report becomes the final one at the end of run_git_test, or in
 * complete_git_provenance when a resumed tournament finishes.
 */
#include "commands/git_test.hpp"

#include <fmt/format.h>

#include "config/loader.hpp"
#include "console.hpp"
#include "execution/headless_run.hpp"
#include "gittest/build_spec.hpp"
#include "gittest/git_runner.hpp"
#include "gittest/revision_builder.hpp"
#include "json_report.hpp"
#include "live/score_text.hpp"
#include "log/output_dir.hpp"
#include "platform/dir_handle.hpp"
#include "platform/durable_file.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "preflight_text.hpp"
#include "standings/standings_json.hpp"
#include "util/fnv.hpp"
#include "util/json_reader.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// The final report in a run's output directory; without_own_provenance matches this name in a
// preflight warning's text.
constexpr std::string_view kProvenanceFileName = "git-provenance.json";
// Holds the report with a null run from the moment the output directory is claimed until the final
// report replaces it.
constexpr std::string_view kPendingProvenanceFileName = "git-provenance.pending.json";

AppError os_error(const std::error_code& ec) {
  return AppError::from_core(CoreError::from_error_code(ec));
}

// Turns a ChainedResult into an AppResult by moving the value or the error across; the void case
// needs if constexpr because *result has no value to move there.
template <typename T>
AppResult<T> lift(ChainedResult<T> result) {
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  return std::unexpected(std::move(result.error()));
}

// A read failure and a parse failure each get context naming the file, so the two can be told
// apart.
AppResult<BuildSpec> load_build_spec(const fs::path& path) {
  auto text = platform::read_utf8_file(path);
  if (!text) {
    return std::unexpected(AppError::from_core(CoreError(text.error()))
                               .with_context(fmt::format("reading {}", path_display(path))));
  }
  auto spec = parse_build_spec(*text);
  if (!spec) {
    return std::unexpected(AppError(std::move(spec.error()))
                               .with_context(fmt::format("parsing {}", path_display(path))));
  }
  return std::move(*spec);
}

// The directories are created first because canonical needs an existing path; the canonical form
// is then used for every worktree, build and provenance path under the cache.
AppResult<fs::path> prepare_cache(const fs::path& cache) {
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) {
    return std::unexpected(
        os_error(ec).with_context(fmt::format("creating build cache {}", path_display(cache))));
  }
  fs::path canonical = fs::canonical(cache, ec);
  if (ec) {
    return std::unexpected(
        os_error(ec).with_context(fmt::format("resolving build cache {}", path_display(cache))));
  }
  return canonical;
}

// The tournament writes only into --output, with its PGN at games.pgn. JSONL and live PGN are
// dropped, and quiet is set, so the console carries only this command's own lines.
void adjust_output(TournamentConfig& config, const fs::path& output) {
  config.output.dir = output;
  config.output.pgn = output / "games.pgn";
  config.output.jsonl.reset();
  config.output.live_pgn.reset();
  config.output.quiet = true;
}

// Shared by the full report and completed_provenance, so a run written at once and one written
// after a resume have the same shape.
void serialize_run_summary(json::Writer& w, const RunSummary& run) {
  w.begin_object()
      .key("games")
      .unsigned_integer(run.games)
      .key("stop_cause")
      .string(run.stop_cause);
  w.key("standings").begin_array();
  for (const auto& row : run.standings) write_json(w, row);
  w.end_array().end_object();
}

// Fails only when serialize_git_test_report fails, for example on a path that is not UTF-8.
AppResult<std::string> render_report(const GitTestReport& report) {
  std::string text;
  json::Writer w(text, json::Style::Pretty);
  if (auto rendered = serialize_git_test_report(w, report); !rendered) {
    return std::unexpected(AppError::from_core(rendered.error()));
  }
  return text;
}

// valid only goes from true to false, so several paths are checked and a single test afterwards
// covers them all. A null pointer is returned for a bad path and must not be dereferenced until
// valid has been checked.
const std::string* path_text(const fs::path& path, bool& valid) {
  const std::string* text = path_utf8_text(path);
  valid = valid && text != nullptr;
  return text;
}

// One line of the form "label: ref (short commit)", ending in " [cached]" when the record says the
// build came from the cache.
std::string describe_build(std::string_view label, const GitBuildRecord& record) {
  return fmt::format("{}: {} ({}){}\n", label, record.requested_ref, shorten_commit(record.commit),
                     record.cached ? " [cached]" : "");
}

// Two names of one commit test nothing between revisions: the engine plays itself.
std::string one_revision_note(std::string_view baseline_ref, std::string_view candidate_ref,
                              std::string_view commit) {
  return fmt::format(
      "note: baseline {} and candidate {} are one revision ({}): the test plays it against "
      "itself\n",
      baseline_ref, candidate_ref, shorten_commit(commit));
}

// Written under a staging name and renamed, so that a kill leaves the old file or the new one.
AppResult<void> write_provenance_file(const fs::path& path, std::string_view text) {
  // The staging name is the target with ".partial" added, so git-provenance.json is staged as
  // git-provenance.json.partial.
  fs::path staging = path;
  staging += ".partial";
  if (auto written = platform::replace_file_durably(path, staging, text); !written) {
    return std::unexpected(AppError::from_core(CoreError(written.error()))
                               .with_context(fmt::format("writing {}", path_display(path))));
  }
  return {};
}

// The pending report with `run` in place of its null run, its other members as they stand.
AppResult<std::string> completed_provenance(const json::Value& pending, const RunSummary& run) {
  // Only an object with a "run" member is accepted. Members are written back in their stored
  // order, and every one whose key is "run" is replaced by the new summary.
  const json::Members* members = pending.as_object();
  if (members == nullptr || pending.find("run") == nullptr) {
    return std::unexpected(AppError("the pending git-test report is not a report"));
  }
  std::string text;
  json::Writer w(text, json::Style::Pretty);
  w.begin_object();
  for (const json::Member& member : *members) {
    w.key(member.key);
    if (member.key == "run") {
      serialize_run_summary(w, run);
    } else {
      w.value(member.value);
    }
  }
  w.end_object();
  return text;
}

// A re-run into the directory would start the tournament afresh; resume continues it and then
// records its provenance.
AppResult<void> refuse_unfinished_output(const fs::path& output) {
  // Passes when the log state cannot be read, when the log is not unfinished, or when the
  // unfinished log records no game. Only a directory with games already played is turned away.
  auto state = event_log_state(output);
  if (!state || *state != LogState::Unfinished || !log_records_play(output)) return {};
  return std::unexpected(AppError(fmt::format(
      "{} holds an unfinished git-test tournament; continue it with: vantorelle resume {} (its "
      "provenance is written when it finishes), or choose another --output",
      path_display(output), path_display(output))));
}

// A run that failed after claiming `output` and left its tournament open there (an engine that
// could not start stops it so) is continued as a re-run into the directory would be told to.
AppError with_way_on(AppError error, const fs::path& output) {
  // The context is added only for an unfinished log. Running git-test again is suggested only when
  // no game was played, which is the same case refuse_unfinished_output lets through.
  auto state = event_log_state(output);
  if (!state || *state != LogState::Unfinished) return error;
  return std::move(error).with_context(fmt::format(
      "the git-test tournament in {} stopped before its end; once the cause below is mended, "
      "continue it with: vantorelle resume {} (its provenance is written when it finishes){}",
      path_display(output), path_display(output),
      log_records_play(output) ? "" : ", or, as no game was played, run this git-test again"));
}

// The provenance a run before wrote into the directory is this command's own file, rewritten at
// the end: it is no sign of a directory meant for something else.
std::optional<std::string> without_own_provenance(const PreflightIssue& warning) {
  // The one warning dropped is the dir-not-empty one whose sole other entry is the provenance
  // file. The match depends on the exact wording of the warning text, so a change to that wording
  // makes the warning show again.
  if (warning.code == "output.dir_not_empty" &&
      warning.problem.ends_with(fmt::format("1 other entry ('{}')", kProvenanceFileName))) {
    return std::nullopt;
  }
  return format_preflight_issues({warning}).front();
}

}  // namespace

cli::CommandSpec git_test_command_spec() {
  using cli::ArgSpec;
  // Every path option built here is required and reads a filesystem path.
  auto path_option = [](std::string_view id, std::string_view long_name,
                        std::string_view value_name, std::string_view help) {
    return ArgSpec{.id = id,
                   .long_name = long_name,
                   .value_name = value_name,
                   .help = help,
                   .type = cli::ValueType::Path,
                   .required = true};
  };
  // Used only for baseline and candidate. Any id other than "baseline" gets the value name
  // CANDIDATE.
  auto text_option = [](std::string_view id, std::string_view help) {
    std::string_view upper = id == "baseline" ? "BASELINE" : "CANDIDATE";
    return ArgSpec{.id = id, .long_name = id, .value_name = upper, .help = help, .required = true};
  };
  // config has no long name, so it is given as a value on its own. The engine-profile options
  // default to entries named Baseline and Candidate.
  return {"git-test",
          "Build exact Git revisions in detached worktrees and optionally test them",
          {{.id = "config",
            .value_name = "CONFIG",
            .help = "Tournament template with explicitly named baseline/candidate engines",
            .type = cli::ValueType::Path,
            .required = true},
           path_option("repo", "repo", "REPO", "Git repository containing the engine source"),
           text_option("baseline", "Baseline branch, tag, or commit"),
           text_option("candidate", "Candidate branch, tag, or commit"),
           path_option("build_spec", "build-spec", "BUILD_SPEC",
                       "Shell-free TOML build command and artifact contract"),
           path_option("cache", "cache", "CACHE",
                       "Persistent detached-worktree and build-record cache"),
           path_option("output", "output", "OUTPUT", "Fresh tournament output directory"),
           {.id = "baseline_engine",
            .long_name = "baseline-engine",
            .value_name = "BASELINE_ENGINE",
            .help = "Explicit engine profile receiving the baseline artifact",
            .default_value = "Baseline"},
           {.id = "candidate_engine",
            .long_name = "candidate-engine",
            .value_name = "CANDIDATE_ENGINE",
            .help = "Explicit engine profile receiving the candidate artifact",
            .default_value = "Candidate"},
           {.id = "prepare_only",
            .long_name = "prepare-only",
            .help = "Resolve and build commits without running the tournament",
            .takes = cli::Takes::Flag},
           {.id = "json",
            .long_name = "json",
            .help = "Emit the stable versioned provenance/report schema as JSON",
            .takes = cli::Takes::Flag}}};
}

// The first engine whose name equals profile gets the artifact as its command and the artifact's
// folder as its directory; a later entry with the same name is left unchanged. Entries with no
// name never match.
AppResult<void> assign_engine_artifact(std::vector<EngineConfig>& engines, std::string_view profile,
                                       const fs::path& artifact, std::string_view label) {
  for (EngineConfig& engine : engines) {
    if (engine.name && *engine.name == profile) {
      engine.cmd = path_display(artifact);
      engine.dir = artifact.parent_path();
      return {};
    }
  }
  // Builds a list of every name for the error, for example "'A', 'B'", or falls back to saying
  // that no entry has a name.
  std::string named;
  for (const EngineConfig& engine : engines) {
    if (engine.name) named += fmt::format("{}'{}'", named.empty() ? "" : ", ", *engine.name);
  }
  return std::unexpected(AppError(fmt::format(
      "{} engine profile '{}' is not explicitly named in the config ({}): give the entry that "
      "plays the {} build `name = \"{}\"`, or name one of the entries with `--{}-engine`",
      label, profile, named.empty() ? "no entry has a `name`" : "it names " + named, label, profile,
      label)));
}

// A seed set in the config is kept. Otherwise FNV-1a 64 is taken over baseline, a NUL byte, and
// candidate, so one pair of commits always gets one seed, and a swapped pair usually gets another.
// The NUL keeps "ab"+"c" apart from "a"+"bc".
void derive_git_test_seed(std::optional<uint64_t>& seed, std::string_view baseline_commit,
                          std::string_view candidate_commit) {
  if (seed) return;
  std::string joined(baseline_commit);
  joined.push_back('\0');
  joined += candidate_commit;
  seed = fnv1a_64(joined);
}

// All four paths are checked before the writer is touched, so a path that is not UTF-8 fails with
// nothing written. A failing build record returns at once, after the object has been opened. run
// is null in a prepare-only report.
Result<void> serialize_git_test_report(json::Writer& w, const GitTestReport& report) {
  bool valid = true;
  const std::string* repository = path_text(report.repository, valid);
  const std::string* config = path_text(report.config, valid);
  const std::string* output_dir = path_text(report.output_dir, valid);
  const std::string* provenance = path_text(report.provenance_path, valid);
  if (!valid) return std::unexpected(path_not_utf8_error());
  w.begin_object()
      .key("schema_version")
      .unsigned_integer(1)
      .key("success")
      .boolean(true)
      .key("repository")
      .string(*repository)
      .key("baseline");
  if (auto written = serialize_git_build_record(w, report.baseline); !written) return written;
  w.key("candidate");
  if (auto written = serialize_git_build_record(w, report.candidate); !written) return written;
  w.key("diff_stat")
      .string(report.diff_stat)
      .key("config")
      .string(*config)
      .key("output_dir")
      .string(*output_dir)
      .key("provenance_path")
      .string(*provenance)
      .key("prepared_only")
      .boolean(report.prepared_only)
      .key("run");
  if (report.run) {
    serialize_run_summary(w, *report.run);
  } else {
    w.null_value();
  }
  w.end_object();
  return {};
}

std::string render_git_test_text(const GitTestReport& report) {
  std::string text =
      describe_build("baseline", report.baseline) + describe_build("candidate", report.candidate);
  // Also printed on stderr by run_git_test as soon as both commits resolve.
  if (report.baseline.commit == report.candidate.commit) {
    text += one_revision_note(report.baseline.requested_ref, report.candidate.requested_ref,
                              report.baseline.commit);
  }
  text += fmt::format("provenance: {}\n", path_display(report.provenance_path));
  if (report.run) {
    text += fmt::format("test complete: {} games \u00b7 {}\n", report.run->games,
                        report.run->stop_cause);
    // Games lost by a fault are no verdict on the revisions' play: they are said, not left to
    // the provenance file.
    text += engine_fault_lines(report.run->standings);
  } else {
    text += "builds prepared; tournament not started\n";
  }
  // Only a diff stat with some non-white text is shown. Trailing white characters are then
  // stripped one at a time so the block ends with a single newline.
  if (!trim_white_space(report.diff_stat).empty()) {
    std::string_view stat = report.diff_stat;
    while (!stat.empty() && trim_white_space(stat.substr(stat.size() - 1)).empty()) {
      stat.remove_suffix(1);
    }
    text += fmt::format("changes:\n{}\n", stat);
  }
  return text;
}

AppResult<GitTestReport> run_git_test(const GitTestRequest& request) {
  std::error_code ec;
  // The canonical repository path is the one stored in the report and passed to every git call and
  // build.
  fs::path repository = fs::canonical(request.repository, ec);
  if (ec) {
    return std::unexpected(os_error(ec).with_context(
        fmt::format("resolving repository {}", path_display(request.repository))));
  }
  // A path that is not a work tree fails here, before any ref is resolved.
  if (auto probed = lift(probe_work_tree(repository)); !probed) {
    return std::unexpected(std::move(probed.error()));
  }
  auto baseline_commit = lift(resolve_commit(repository, request.baseline_ref));
  if (!baseline_commit) return std::unexpected(std::move(baseline_commit.error()));
  auto candidate_commit = lift(resolve_commit(repository, request.candidate_ref));
  if (!candidate_commit) return std::unexpected(std::move(candidate_commit.error()));
  if (*candidate_commit == *baseline_commit) {
    print_err(one_revision_note(request.baseline_ref, request.candidate_ref, *baseline_commit));
  }
  // Only a run that will play needs a fresh directory; a prepare-only run writes nothing into
  // --output.
  if (!request.prepare_only) {
    if (auto fresh = refuse_unfinished_output(request.output); !fresh) {
      return std::unexpected(std::move(fresh.error()));
    }
  }
  auto spec = load_build_spec(request.build_spec);
  if (!spec) return std::unexpected(std::move(spec.error()));
  auto cache = prepare_cache(request.cache);
  if (!cache) return std::unexpected(std::move(cache.error()));

  GitTestReport report;
  report.repository = repository;
  auto baseline =
      lift(build_revision({repository, request.baseline_ref, *baseline_commit, *cache}, *spec));
  if (!baseline) return std::unexpected(std::move(baseline.error()));
  report.baseline = std::move(*baseline);
  // Equal commits are built once. The candidate record copies the baseline record, keeps its own
  // requested ref, and is marked cached because no second build took place.
  if (*candidate_commit == *baseline_commit) {
    report.candidate = report.baseline;
    report.candidate.requested_ref = request.candidate_ref;
    report.candidate.cached = true;
  } else {
    auto candidate =
        lift(build_revision({repository, request.candidate_ref, *candidate_commit, *cache}, *spec));
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    report.candidate = std::move(*candidate);
  }
  // The stat runs from baseline to candidate, with renames shown as a delete and an add.
  auto diff = lift(
      run_git(repository, {"diff", "--stat", "--no-renames", *baseline_commit, *candidate_commit}));
  if (!diff) return std::unexpected(std::move(diff.error()));
  report.diff_stat = std::move(*diff);

  // The config is loaded after the builds because the artifact paths must be known before the
  // engine entries can be filled in.
  auto config = context_loading_path(load_tournament_config(request.config), request.config);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto assigned = assign_engine_artifact(config->engine, request.baseline_engine,
                                             report.baseline.artifact, "baseline");
      !assigned) {
    return std::unexpected(std::move(assigned.error()));
  }
  if (auto assigned = assign_engine_artifact(config->engine, request.candidate_engine,
                                             report.candidate.artifact, "candidate");
      !assigned) {
    return std::unexpected(std::move(assigned.error()));
  }
  derive_git_test_seed(config->seed, *baseline_commit, *candidate_commit);
  // The event is the config's own name, or "Engine test", followed by " · git <base>..<cand>" in
  // short commit form.
  config->event = fmt::format("{} \u00b7 git {}..{}", config->event.value_or("Engine test"),
                              shorten_commit(*baseline_commit), shorten_commit(*candidate_commit));
  adjust_output(*config, request.output);

  // The provenance directory under the cache is created even when the report will go to --output.
  fs::create_directories(*cache / "provenance", ec);
  if (ec) return std::unexpected(os_error(ec));
  // A prepare-only report goes to cache/provenance/<short base>-<short cand>.json; any other goes
  // to --output/git-provenance.json.
  report.provenance_path = request.prepare_only
                               ? *cache / "provenance" /
                                     fmt::format("{}-{}.json", shorten_commit(*baseline_commit),
                                                 shorten_commit(*candidate_commit))
                               : request.output / kProvenanceFileName;
  report.config = request.config;
  report.output_dir = request.output;
  report.prepared_only = request.prepare_only;

  if (!request.prepare_only) {
    // The commits are on record before the first game: a run cut short and resumed still ends
    // with its provenance.
    auto pending = render_report(report);
    if (!pending) return std::unexpected(std::move(pending.error()));
    // Once claimed, the directory holds this run's log alone: an older one is archived.
    bool claimed = false;
    // The callback runs when the tournament claims its directory. claimed is set before the
    // pending file is written, so a failed write still counts as a claim.
    auto outcome = run_tournament_in_dir(
        std::move(*config), UnfinishedLog::Refuse,
        [&](const fs::path& dir) {
          claimed = true;
          return write_provenance_file(dir / kPendingProvenanceFileName, *pending);
        },
        without_own_provenance);
    // Only a failure after the claim can leave a tournament open in --output, so only such a
    // failure gets the advice on how to go on.
    if (!outcome && claimed) {
      return std::unexpected(with_way_on(std::move(outcome.error()), request.output));
    }
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    report.run = RunSummary{outcome->games, outcome->stop_cause, std::move(outcome->standings)};
  }
  // A bare file name has no parent to create; any other path has its parent created, in case it
  // does not exist yet.
  if (report.provenance_path.has_parent_path()) {
    fs::create_directories(report.provenance_path.parent_path(), ec);
    if (ec) return std::unexpected(os_error(ec));
  }
  auto text = render_report(report);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto written = write_provenance_file(report.provenance_path, *text); !written) {
    return std::unexpected(std::move(written.error()));
  }
  // The pending file is removed only after the final report is in place. The result of the removal
  // is not checked.
  if (!request.prepare_only) {
    (void)platform::remove_durably(request.output / kPendingProvenanceFileName);
  }
  return report;
}

// Completes the provenance of a tournament in dir from its outcome. With no pending report, as a
// regular file, nothing is done. After an operator stop the pending file is kept, so a later
// finish can still complete it. Otherwise the pending JSON gets the outcome as its run, is written
// as the final report, and the pending file is removed.
AppResult<void> complete_git_provenance(const fs::path& dir, const TournamentOutcome& outcome) {
  const fs::path pending_path = dir / kPendingProvenanceFileName;
  // Only a regular file of that name is the pending report: a link, or anything else, is not.
  auto pending_text = platform::read_own_utf8_file(pending_path);
  if (!pending_text && (pending_text.error().kind() == IoError::Kind::NotFound ||
                        platform::is_symlink_error(pending_text.error()) ||
                        platform::is_not_regular_error(pending_text.error()))) {
    return {};
  }
  if (outcome.stop_cause == kOperatorStopCause) return {};
  auto context = [&](AppError error) {
    return std::unexpected(std::move(error).with_context(
        fmt::format("recording {}", path_display(dir / kProvenanceFileName))));
  };
  // Any other read failure, for example a permission error, is reported.
  if (!pending_text) return context(AppError::from_core(CoreError(pending_text.error())));
  auto pending = json::parse(*pending_text);
  if (!pending) return context(AppError("the pending git-test report is not JSON"));
  auto text = completed_provenance(
      *pending, RunSummary{outcome.games, outcome.stop_cause, outcome.standings});
  if (!text) return context(std::move(text.error()));
  if (auto written = write_provenance_file(dir / kProvenanceFileName, *text); !written) {
    return std::unexpected(std::move(written.error()));
  }
  (void)platform::remove_durably(pending_path);
  return {};
}

// Every value is dereferenced without a check: each option is either required or has a default.
// The report is printed as pretty JSON with --json and as text without it.
AppResult<void> run_git_test_command(const cli::ArgMatches& matches) {
  GitTestRequest request{.config = *matches.value("config"),
                         .repository = *matches.value("repo"),
                         .baseline_ref = std::string(*matches.value("baseline")),
                         .candidate_ref = std::string(*matches.value("candidate")),
                         .build_spec = *matches.value("build_spec"),
                         .cache = *matches.value("cache"),
                         .output = *matches.value("output"),
                         .baseline_engine = std::string(*matches.value("baseline_engine")),
                         .candidate_engine = std::string(*matches.value("candidate_engine")),
                         .prepare_only = matches.flag("prepare_only")};
  auto report = run_git_test(request);
  if (!report) return std::unexpected(std::move(report.error()));
  if (matches.flag("json")) {
    auto text = render_report(*report);
    if (!text) return std::unexpected(std::move(text.error()));
    print_out(*text + "\n");
  } else {
    print_out(render_git_test_text(*report));
  }
  return {};
}

}  // namespace vantorelle
