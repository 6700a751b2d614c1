#include "preflight/preflight_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "config/engine_resolution.hpp"
#include "engine/transcript_name.hpp"
#include "log/archives.hpp"
#include "log/output_lock.hpp"
#include "platform/access_check.hpp"
#include "platform/dir_handle.hpp"
#include "platform/path_limits.hpp"
#include "platform/path_text.hpp"
#include "platform/real_destination.hpp"
#include "scheduler/suite_source.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Whether something stands at `path`: a path whose status cannot be read counts as absent.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

fs::path parent_or_dot(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The nearest existing ancestor of `path` (itself included), or nothing.
std::optional<fs::path> existing_ancestor(const fs::path& path) {
  fs::path current = path.empty() ? fs::path(".") : path;
  while (!path_exists(current)) {
    if (current == "." || !current.has_relative_path()) return std::nullopt;
    current = parent_or_dot(current);
  }
  return current;
}

void probe_ancestor(PreflightReport& report, const fs::path& ancestor) {
  std::string shown = path_display(ancestor);
  auto allowed = platform::may_create_entries(ancestor);
  if (!allowed) {
    push_preflight_warning(
        report, "output.parent_unverified", "output",
        fmt::format("cannot verify write access to '{}': {}", shown, allowed.error().display()),
        "Start the run; it will report the real error if this path is not writable.");
  } else if (!*allowed) {
    push_preflight_error(report, "output.parent_read_only", "output",
                         fmt::format("'{}' does not allow creating files", shown),
                         "Choose a writable output directory.");
  } else if (std::ranges::none_of(report.resource_checks, [&](const ResourceCheck& check) {
               return check.kind == "output_parent" && check.path == ancestor;
             })) {
    // Most outputs share one ancestor; the report names it once.
    report.resource_checks.push_back(
        passed_check("output_parent", ancestor, "existing ancestor allows creating output files"));
  }
}

bool is_link(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  return kind && *kind == platform::EntryKind::Symlink;
}

// The run writes its transcripts only into a directory and files of its own: a link there would
// send an engine's dialogue wherever it points.
void push_planted_link(PreflightReport& report, const fs::path& path) {
  push_preflight_error(report, "output.transcripts_link", "output.debug",
                       fmt::format("'{}' is a symbolic link; the run writes transcripts only into "
                                   "a directory and files of its own",
                                   path_display(path)),
                       "Remove the link; the run creates what it needs.");
}

bool is_directory_path(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string_view special_file_kind(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::fifo:
      return "a named pipe (FIFO)";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    default:
      return "a special file";
  }
}

void check_file_artifact(PreflightReport& report, const ArtifactPath& artifact) {
  if (!path_exists(artifact.path)) return;
  const KeyPath field = KeyPath{"output"}.key(artifact.kind);
  std::string shown = path_display(artifact.path);
  auto unavailable = [&](const IoError& error) {
    push_preflight_error(report, "output.target_unavailable", field,
                         fmt::format("cannot inspect '{}': {}", shown, error.display()),
                         "Choose an accessible artifact path.");
  };
  std::error_code ec;
  fs::file_status status = fs::status(artifact.path, ec);
  if (ec) return unavailable(IoError::from_error_code(ec));
  if (fs::is_directory(status)) {
    return push_preflight_error(report, "output.target_not_file", field,
                                fmt::format("'{}' exists but is not a file", shown),
                                "Choose a file path or remove the conflicting directory.");
  }
  if (artifact.kind == "jsonl" && !fs::is_regular_file(status)) {
    return push_preflight_error(
        report, "output.target_not_file", field,
        fmt::format("'{}' is {}, not a regular file: the mirror is emptied and given the whole "
                    "event log each time a run starts or resumes, which only a regular file allows",
                    shown, special_file_kind(status)),
        "Choose a regular file for the mirror; a tool can follow it as it grows.");
  }
  auto writable = platform::is_writable_file(artifact.path);
  if (!writable) return unavailable(writable.error());
  if (!*writable) {
    return push_preflight_error(report, "output.target_read_only", field,
                                fmt::format("'{}' is read-only", shown),
                                "Choose a writable artifact path or change its permissions.");
  }
  report.resource_checks.push_back(
      passed_check("output_target", artifact.path,
                   fmt::format("existing {} artifact is writable", artifact.kind)));
}

// Whether two paths name one file: the same destination, or, where both exist, the same file
// reached through a hard link.
bool same_file(const fs::path& a, const fs::path& b) {
  if (platform::real_destination(a) == platform::real_destination(b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The run's own files that no configured output may share: besides the files it keeps, those it
// writes aside before renaming them into place, as a run removes whatever it finds there.
std::vector<ArtifactPath> run_files(const std::vector<ArtifactPath>& artifacts) {
  const fs::path& run_dir = artifacts.front().path;
  std::vector<ArtifactPath> files;
  for (const ArtifactPath& artifact : artifacts) {
    if (artifact.kind == "config" || artifact.kind == "event_log") files.push_back(artifact);
    if (artifact.kind == "live_pgn") {
      files.push_back({"live_pgn staging", live_pgn_staging_path(artifact.path)});
    }
  }
  files.push_back({"config staging", config_staging_path(run_dir)});
  files.push_back({"lock", run_dir / kLockFileName});
  return files;
}

// Whether `path` would lie in the run directory `run_dir` under a name of the log's archives,
// which log pruning lists and deletes.
// Whether `path` lands in the run directory under a name that `owned` tells the run's own files
// by, which the program deletes as its own (`prune` an archive, the next tournament a kept list).
bool lands_as_run_file(const fs::path& path, const fs::path& run_dir,
                       bool (*owned)(std::string_view)) {
  const fs::path destination = platform::real_destination(path);
  return owned(destination.filename().string()) &&
         destination.parent_path() == platform::real_destination(run_dir);
}

bool is_configured_output(const ArtifactPath& artifact) {
  return artifact.kind == "pgn" || artifact.kind == "epd" || artifact.kind == "jsonl" ||
         artifact.kind == "live_pgn";
}

// Two outputs writing one file (or an output writing the log, the recorded specification or the
// lock) would destroy what the other wrote; "-" would make a file named "-".
void check_output_collisions(PreflightReport& report) {
  const std::vector<ArtifactPath>& artifacts = report.artifact_paths;
  std::vector<ArtifactPath> taken = run_files(artifacts);
  for (const ArtifactPath& artifact : artifacts) {
    if (!is_configured_output(artifact)) continue;
    const KeyPath field = KeyPath{"output"}.key(artifact.kind);
    if (artifact.path == "-") {
      push_preflight_error(report, "output.dash_path", field,
                           "'-' does not mean standard output here: it would create a file "
                           "named '-'",
                           "Choose a file path for this output.");
      continue;
    }
    if (lands_as_run_file(artifact.path, artifacts.front().path, is_archive_name)) {
      push_preflight_error(report, "output.path_collision", field,
                           fmt::format("'{}' has the name of an archived event log in the run "
                                       "directory: `prune` would delete it as one",
                                       path_display(artifact.path)),
                           "Give the output a name that does not start with \"events-\".");
      continue;
    }
    if (lands_as_run_file(artifact.path, artifacts.front().path, is_kept_engine_openings_name)) {
      push_preflight_error(report, "output.path_collision", field,
                           fmt::format("'{}' has the name of a kept list of generated openings in "
                                       "the run directory: the next tournament would delete it "
                                       "as one",
                                       path_display(artifact.path)),
                           "Give the output a name that does not start with \".genfens-list-\".");
      continue;
    }
    auto other = std::ranges::find_if(
        taken, [&](const ArtifactPath& t) { return same_file(t.path, artifact.path); });
    if (other != taken.end()) {
      push_preflight_error(
          report, "output.path_collision", field,
          fmt::format("'{}' is also the {} file: both would be written into one file",
                      path_display(artifact.path), other->kind),
          "Give every output a file of its own.");
      continue;
    }
    taken.push_back(artifact);
  }
}

// Whether `inner` is `outer` or lies below it, compared step by step.
bool is_at_or_below(const fs::path& inner, const fs::path& outer) {
  auto [outer_end, inner_end] = std::ranges::mismatch(outer, inner);
  return outer_end == outer.end();
}

// An output must become a file. One written as a directory (a path ending in a separator), or
// one that is the run directory, the transcripts directory or a directory above them, cannot be
// opened as a file, so the run would fail after its first game; one inside the transcripts
// directory would mix its records into an engine's dialogue. Each is refused before anything
// is written, where every resume would meet the same failure. An output that exists already as
// a directory is refused by the target check.
void check_outputs_are_files(PreflightReport& report) {
  const std::vector<ArtifactPath>& artifacts = report.artifact_paths;
  const fs::path run_dir = platform::real_destination(artifacts.front().path);
  auto transcripts = std::ranges::find(artifacts, "transcripts", &ArtifactPath::kind);
  const std::optional<fs::path> transcripts_dir =
      transcripts == artifacts.end() ? std::nullopt
                                     : std::optional(platform::real_destination(transcripts->path));
  for (const ArtifactPath& artifact : artifacts) {
    if (!is_configured_output(artifact) || artifact.path == "-") continue;
    const fs::path destination = platform::real_destination(artifact.path);
    const KeyPath field = KeyPath{"output"}.key(artifact.kind);
    const std::string shown = path_display(artifact.path);
    if (transcripts_dir && is_at_or_below(destination, *transcripts_dir)) {
      push_preflight_error(report, "output.in_transcripts", field,
                           fmt::format("'{}' is or lies in the transcripts directory, where "
                                       "the run writes the engines' dialogues",
                                       shown),
                           "Choose a file outside the transcripts directory.");
    } else if (path_exists(artifact.path)) {
      continue;
    } else if (!artifact.path.has_filename()) {
      push_preflight_error(report, "output.target_not_file", field,
                           fmt::format("'{}' names a directory, not a file", shown),
                           "Choose a file path for this output.");
    } else if (is_at_or_below(run_dir, destination)) {
      push_preflight_error(
          report, "output.target_not_file", field,
          fmt::format("'{}' is the run directory or holds it, so it cannot be a file", shown),
          "Choose a file path for this output.");
    }
  }
}

// The names a run gives its own entries in its directory, configured outputs placed there included.
bool is_run_entry(const fs::path& name, const std::vector<ArtifactPath>& artifacts) {
  if (is_archive_name(name.string()) || is_kept_engine_openings_name(name.string())) return true;
  const fs::path& run_dir = artifacts.front().path;
  auto placed_here = [&](const ArtifactPath& artifact) {
    return artifact.path.filename() == name && same_file(artifact.path.parent_path(), run_dir);
  };
  return std::ranges::any_of(run_files(artifacts), placed_here) ||
         std::ranges::any_of(artifacts, placed_here);
}

// A directory that holds something else than a run's files is probably not the one meant: the run
// would mix its log, archives and records into it.
void warn_foreign_entries(PreflightReport& report) {
  const std::vector<ArtifactPath>& artifacts = report.artifact_paths;
  const fs::path& run_dir = artifacts.front().path;
  if (!is_directory_path(run_dir)) return;
  std::error_code ec;
  size_t foreign = 0;
  std::string first;
  for (fs::directory_iterator it(run_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    if (is_run_entry(name, artifacts)) continue;
    if (foreign++ == 0) first = path_display(name);
  }
  if (foreign == 0) return;
  push_preflight_warning(
      report, "output.dir_not_empty", "output.dir",
      fmt::format("'{}' already holds {} other {} ('{}'{})", path_display(run_dir), foreign,
                  foreign == 1 ? "entry" : "entries", first, foreign == 1 ? "" : ", ..."),
      "Choose a directory of its own for this tournament, or go on if the files belong here.");
}

// The start of a long name or path, enough to recognise it in a message.
std::string name_excerpt(const fs::path& path) {
  constexpr std::size_t kShown = 40;
  std::string text = path_display(path);
  if (text.size() <= kShown) return text;
  std::size_t cut = kShown;
  // Never inside a character: back to the first byte of the one at the cut.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

// A name longer than the file system takes fails the run at its first write to `path`, after
// the run has started, and every resume with it: it is refused before. Reports the first problem
// of `path` only.
void check_path_length(PreflightReport& report, const fs::path& path, const KeyPath& field,
                       std::string_view remediation) {
  for (const fs::path& part : path) {
    const std::size_t bytes = part.native().size();
    if (bytes <= platform::kMaxFileNameBytes) continue;
    push_preflight_error(
        report, "output.name_too_long", field,
        fmt::format("the name '{}' in '{}' is {} bytes long; a file name may have at most {}",
                    name_excerpt(part), name_excerpt(path), bytes, platform::kMaxFileNameBytes),
        remediation);
    return;
  }
  if (path.native().size() > platform::kMaxPathBytes) {
    push_preflight_error(
        report, "output.path_too_long", field,
        fmt::format("the path '{}' is {} bytes long; a path may have at most {}",
                    name_excerpt(path), path.native().size(), platform::kMaxPathBytes),
        remediation);
  }
}

// The run's own files under the run directory (the longest of them tells), then each configured
// output, through its staging file where it has one.
void check_output_lengths(PreflightReport& report) {
  const std::vector<ArtifactPath>& artifacts = report.artifact_paths;
  check_path_length(report, config_staging_path(artifacts.front().path), "output.dir",
                    "Choose a shorter run directory.");
  for (const ArtifactPath& artifact : artifacts) {
    if (!is_configured_output(artifact) || artifact.path == "-") continue;
    const fs::path written =
        artifact.kind == "live_pgn" ? live_pgn_staging_path(artifact.path) : artifact.path;
    check_path_length(report, written, KeyPath{"output"}.key(artifact.kind),
                      "Choose a shorter path for this output.");
  }
}

}  // namespace

std::vector<ArtifactPath> planned_artifacts(const OutputConfig& output) {
  fs::path run_dir = run_directory_of(output);
  std::vector<ArtifactPath> artifacts = {{"run_directory", run_dir},
                                         {"config", run_dir / "config.toml"},
                                         {"event_log", run_dir / "events.jsonl"}};
  if (output.debug) artifacts.push_back({"transcripts", run_dir / kTranscriptsDirName});
  const std::pair<const char*, const std::optional<fs::path>*> optional_files[] = {
      {"pgn", &output.pgn},
      {"epd", &output.epd},
      {"jsonl", &output.jsonl},
      {"live_pgn", &output.live_pgn}};
  for (const auto& [kind, path] : optional_files) {
    if (*path) artifacts.push_back({kind, **path});
  }
  return artifacts;
}

void check_output_parent(PreflightReport& report, const fs::path& path) {
  auto ancestor = existing_ancestor(path);
  if (!ancestor) {
    push_preflight_error(report, "output.no_existing_parent", "output",
                         fmt::format("'{}' has no existing parent", path_display(path)),
                         "Choose an output path below an existing writable directory.");
    return;
  }
  std::error_code ec;
  fs::file_status status = fs::status(*ancestor, ec);
  if (ec) {
    push_preflight_error(report, "output.parent_unavailable", "output",
                         fmt::format("cannot inspect '{}': {}", path_display(*ancestor),
                                     IoError::from_error_code(ec).display()),
                         "Choose an accessible output directory.");
  } else if (!fs::is_directory(status)) {
    push_preflight_error(report, "output.parent_not_directory", "output",
                         fmt::format("'{}' is not a directory", path_display(*ancestor)),
                         "Choose an output path below an existing directory.");
  } else {
    probe_ancestor(report, *ancestor);
  }
}

void check_output_paths(PreflightReport& report) {
  const std::vector<ArtifactPath>& artifacts = report.artifact_paths;
  const fs::path& run_dir = artifacts.front().path;
  if (run_dir.empty()) {
    push_preflight_error(report, "output.dir_empty", "output.dir", "`output.dir` is empty",
                         "Name the run directory, or leave `output.dir` out to use "
                         "\"vantorelle-out\".");
  }
  if (path_exists(run_dir) && !is_directory_path(run_dir)) {
    push_preflight_error(report, "output.run_directory_not_directory", "output.dir",
                         fmt::format("'{}' exists but is not a directory", path_display(run_dir)),
                         "Choose a directory path for tournament output.");
  }
  check_output_parent(report, run_dir);
  warn_foreign_entries(report);
  for (const ArtifactPath& artifact : artifacts) {
    if (artifact.kind == "run_directory" || artifact.path == "-") continue;
    if (artifact.kind == "transcripts") {
      if (is_link(artifact.path)) {
        push_planted_link(report, artifact.path);
      } else if (path_exists(artifact.path) && !is_directory_path(artifact.path)) {
        push_preflight_error(
            report, "output.transcripts_not_directory", "output.debug",
            fmt::format("'{}' exists but is not a directory", path_display(artifact.path)),
            "Remove the conflicting file or choose another run directory.");
      }
    } else {
      check_file_artifact(report, artifact);
    }
    check_output_parent(report, parent_or_dot(artifact.path));
  }
  check_outputs_are_files(report);
  check_output_collisions(report);
  check_output_lengths(report);
}

namespace {

// The transcripts directory, when the run writes transcripts and the files in it are looked at:
// inside a link they are not, the link itself being refused.
std::optional<fs::path> transcripts_holding_files(const OutputConfig& output) {
  const fs::path dir = run_directory_of(output) / kTranscriptsDirName;
  if (is_link(dir) || !is_directory_path(dir)) return std::nullopt;
  return dir;
}

void check_transcript_name_length(PreflightReport& report, const fs::path& file,
                                  const KeyPath& name_key, std::string_view whose) {
  check_path_length(report, file, name_key,
                    fmt::format("Give the {} a shorter `name` (its transcript file is named after "
                                "it), choose a shorter `output.dir`, or turn `output.debug` off.",
                                whose));
}

}  // namespace

void check_transcript_paths(PreflightReport& report, const OutputConfig& output,
                            std::span<const EngineProfile> engines, std::uint64_t workers) {
  if (!output.debug) return;
  const std::vector<std::string> stems = transcript_stems(engines);
  const fs::path dir = run_directory_of(output) / kTranscriptsDirName;
  const std::uint64_t last_worker = workers == 0 ? 0 : workers - 1;
  const std::optional<fs::path> holding = transcripts_holding_files(output);
  for (std::size_t i = 0; i < stems.size(); ++i) {
    for (std::uint64_t worker = 0; holding && worker <= last_worker; ++worker) {
      const fs::path file = dir / transcript_file_name(stems[i], worker);
      if (is_link(file)) push_planted_link(report, file);
    }
    check_transcript_name_length(report, dir / transcript_file_name(stems[i], last_worker),
                                 engine_entry_key(i).key("name"), "engine");
  }
}

void check_kibitzer_transcript_paths(PreflightReport& report, const OutputConfig& output,
                                     std::span<const EngineProfile> kibitzers) {
  if (!output.debug || !output.live_pgn) return;
  const std::vector<std::string> stems = transcript_stems(kibitzers);
  const fs::path dir = run_directory_of(output) / kTranscriptsDirName;
  const bool holding = transcripts_holding_files(output).has_value();
  for (std::size_t i = 0; i < stems.size(); ++i) {
    const fs::path file = dir / kibitzer_transcript_file_name(stems[i]);
    if (holding && is_link(file)) push_planted_link(report, file);
    check_transcript_name_length(report, file, KeyPath{"kibitzer"}.at(i).key("name"), "kibitzer");
  }
}

}  // namespace vantorelle
