/*
 * Implements the backup subcommand. backup_tournament checks the source and resolves it and the
 * destination's parent to canonical paths. It refuses a destination that exists or lies inside the
 * source, then takes the source's output lock and reads its event log through before copying.
 * stage_and_commit copies into a hidden staging directory beside the destination and renames it
 * into place. The committed copy is then verified against the returned manifest before success is
 * printed.
 */
#include "commands/backup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "backup/file_walk.hpp"
#include "backup/stage.hpp"
#include "backup/verify.hpp"
#include "backup_failure.hpp"
#include "console.hpp"
#include "log/event_log_reader.hpp"
#include "log/output_lock.hpp"
#include "platform/file_ops.hpp"
#include "platform/leftovers.hpp"
#include "platform/path_text.hpp"
#include "platform/process_id.hpp"
#include "version.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Where the backup goes: the parent as written ("." for a bare name) and the final name.
struct DestinationParts {
  fs::path parent;
  std::optional<fs::path> name;  // nothing for a root or a path ending in ".."
};

// Splits the path by components, dropping empty and "." parts: "out/./bk/" gives parent "out" and
// name "bk", "bk" gives parent "." and name "bk", and "a/.." gives parent "a" with no name.
DestinationParts split_destination(const fs::path& destination) {
  std::vector<fs::path> parts;
  for (const fs::path& part : destination) {
    if (!part.empty() && part != ".") parts.push_back(part);
  }
  DestinationParts split;
  if (!parts.empty() && parts.back() != ".." && parts.back() != destination.root_path() &&
      parts.back() != "/") {
    split.name = parts.back();
    parts.pop_back();
  } else if (!parts.empty()) {
    parts.pop_back();
  }
  for (const fs::path& part : parts) split.parent /= part;
  if (split.parent.empty()) split.parent = ".";
  return split;
}

bool lies_inside(const fs::path& path, const fs::path& dir) {
  // Compares component by component, not as text: /t/run/bk lies inside /t/run, /t/run2 does not,
  // and a path lies inside itself.
  auto [dir_end, path_end] = std::ranges::mismatch(dir, path);
  return dir_end == dir.end();
}

AppResult<fs::path> resolve(const fs::path& path, std::string phrase) {
  std::error_code ec;
  // canonical needs the path to exist, which is why the destination's parent is resolved rather
  // than the destination itself.
  fs::path resolved = fs::canonical(path, ec);
  if (ec)
    return std::unexpected(
        AppError::io(IoError::from_error_code(ec)).with_context(std::move(phrase)));
  return resolved;
}

AppResult<BackupManifest> stage_and_commit(const fs::path& source, const fs::path& parent,
                                           const fs::path& name, const fs::path& destination) {
  // A backup to this name that was killed left its staging directory behind.
  const std::string staging_prefix = fmt::format(".{}.partial-", name.string());
  platform::remove_stale_leftovers(parent, staging_prefix, fs::file_type::directory);
  // The process id keeps the staging names of different running processes apart. Staging sits in
  // the destination's own parent, so committing is a rename within one directory.
  const fs::path staging =
      parent / fmt::format("{}{}", staging_prefix, platform::current_process_id());
  std::error_code ec;
  // A staging directory under this very process id is refused rather than reused.
  if (fs::exists(staging, ec)) {
    return std::unexpected(
        AppError(fmt::format("stale backup staging directory exists: {}", path_display(staging))));
  }
  if (auto made = platform::create_new_directory(staging); !made) {
    return std::unexpected(AppError::io(made.error())
                               .with_context(fmt::format("creating {}", path_display(staging))));
  }
  auto manifest = stage_backup(source, staging, kProgramVersion);
  if (!manifest) {
    // Removal errors go into ec and are ignored, so the staging failure is the one reported.
    fs::remove_all(staging, ec);
    return std::unexpected(backup_failure(manifest.error()));
  }
  if (auto committed = platform::rename_no_replace(staging, destination); !committed) {
    return std::unexpected(
        AppError::io(committed.error())
            .with_context(fmt::format("committing backup to {}", path_display(destination))));
  }
  return std::move(*manifest);
}

}  // namespace

cli::CommandSpec backup_command_spec() {
  return {"backup",
          "Copy a complete tournament directory with a SHA-256 manifest",
          {{.id = "dir",
            .value_name = "DIR",
            .help = "Finished or interrupted tournament directory to copy",
            .type = cli::ValueType::Path,
            .required = true},
           {.id = "destination",
            .value_name = "DESTINATION",
            .help = "New backup directory. It must not already exist",
            .type = cli::ValueType::Path,
            .required = true}}};
}

AppResult<void> backup_tournament(const fs::path& source, const fs::path& destination) {
  // The source is checked before the destination, so a bad source is reported first.
  if (auto checked = check_tournament_dir(source); !checked) {
    return std::unexpected(backup_failure(checked.error()));
  }
  std::error_code ec;
  if (fs::exists(destination, ec)) {
    return std::unexpected(
        AppError(fmt::format("backup destination already exists: {}", path_display(destination))));
  }
  auto resolved_source = resolve(source, fmt::format("resolving {}", path_display(source)));
  if (!resolved_source) return std::unexpected(std::move(resolved_source.error()));
  DestinationParts parts = split_destination(destination);
  auto parent =
      resolve(parts.parent, fmt::format("resolving backup parent {}", path_display(parts.parent)));
  if (!parent) return std::unexpected(std::move(parent.error()));
  if (!parts.name)
    return std::unexpected(AppError("backup destination must have a directory name"));
  // The target is built from the canonical parent, so the inside-the-source check compares
  // resolved paths even though the target does not exist yet.
  const fs::path target = *parent / *parts.name;
  if (lies_inside(target, *resolved_source)) {
    return std::unexpected(
        AppError("backup destination cannot be inside the tournament directory"));
  }

  // The lock is taken before the log is read and the files are staged, and its object stays alive
  // until the function returns.
  auto lock = lock_output_dir(*resolved_source);
  if (!lock) {
    return std::unexpected(under_phrase(
        fmt::format("cannot take a consistent backup of {}", path_display(*resolved_source)),
        lock.error()));
  }
  // Read through to the end, keeping nothing: a long run's log need not fit in memory.
  if (auto log = for_each_logged_event(*resolved_source, warn_on_stderr,
                                       [](LoggedEvent&) { return true; });
      !log) {
    return std::unexpected(
        under_phrase("the source event log is not safely replayable", log.error()));
  }
  auto manifest = stage_and_commit(*resolved_source, *parent, *parts.name, target);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // Verification reads the committed target, not the staging directory, against the manifest that
  // staging produced.
  if (auto verified = verify_backup_contents(target, *manifest); !verified) {
    return std::unexpected(backup_failure(verified.error()));
  }
  print_out(fmt::format("Backup verified: {} file(s) -> {}\n", manifest->files.size(),
                        path_display(target)));
  return {};
}

AppResult<void> run_backup(const cli::ArgMatches& matches) {
  // Both values are required paths, so successful parsing guarantees they are present.
  return backup_tournament(*matches.value("dir"), *matches.value("destination"));
}

}  // namespace vantorelle
