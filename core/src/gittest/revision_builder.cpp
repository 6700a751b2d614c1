#include "gittest/revision_builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include "engine/engine_command.hpp"
#include "gittest/git_runner.hpp"
#include "platform/dir_handle.hpp"
#include "platform/file_digest.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/run_captured.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Of each output of a build only this much is kept, to be shown when it fails.
constexpr size_t kBuildOutputTailBytes = 65536;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The artifact is a regular file (links followed) whose canonical path lies inside the canonical
// worktree.
bool confined(const fs::path& artifact, const fs::path& worktree) {
  auto [w, a] = std::ranges::mismatch(worktree, artifact);
  std::error_code ec;
  return w == worktree.end() && fs::is_regular_file(artifact, ec);
}

// The tracked files of `worktree` that differ from its commit (a checkout cut short, a file
// edited by hand), one line each; empty when the worktree is clean at its commit. Files the
// builds made are untracked and do not count.
ChainedResult<std::string> tracked_changes(const fs::path& worktree) {
  return run_git(worktree, {"status", "--porcelain", "--untracked-files=no"});
}

ChainedResult<std::string> worktree_head(const fs::path& worktree) {
  auto head = run_git(worktree, {"rev-parse", "HEAD"});
  if (!head) {
    return std::unexpected(std::move(head.error())
                               .with_context(fmt::format("checking cached worktree {}; remove it "
                                                         "(git worktree remove --force) and retry",
                                                         path_display(worktree))));
  }
  return head;
}

// Whether the worktree holds its commit exactly as the sources it gets built from: an existing
// one is checked, and a damaged one (a `git worktree add` killed mid-checkout) is restored to
// the commit. Returns true when the sources were written now, so no earlier build of them counts.
ChainedResult<bool> ensure_worktree(const RevisionRequest& request, const fs::path& worktree) {
  if (platform::anything_at(worktree)) {
    auto head = worktree_head(worktree);
    if (!head) return std::unexpected(std::move(head.error()));
    std::string_view found = trim_white_space(*head);
    if (!equal_ignoring_case(found, request.commit)) {
      return std::unexpected(ChainedError::message(
          fmt::format("cached worktree {} contains {}, expected {}; move it aside and retry",
                      path_display(worktree), found, request.commit)));
    }
    auto changes = tracked_changes(worktree);
    if (!changes) return std::unexpected(std::move(changes.error()));
    if (trim_white_space(*changes).empty()) return false;
    auto reset = run_git(worktree, {"reset", "--quiet", "--hard", request.commit});
    if (reset) changes = tracked_changes(worktree);
    if (!reset || !changes || !trim_white_space(*changes).empty()) {
      return std::unexpected(ChainedError::message(fmt::format(
          "cached worktree {} differs from {} and could not be restored; remove it (git worktree "
          "remove --force) and retry",
          path_display(worktree), request.commit)));
    }
    return true;
  }
  auto run = platform::run_captured(
      git_spawn_options(request.repository,
                        {"worktree", "add", "--detach", format_git_path(worktree), request.commit}),
      Clock::now() + kGitCallLimit);
  if (!run)
    return std::unexpected(ChainedError::context("launching git worktree add", run.error()));
  if (!run->status) {
    return std::unexpected(ChainedError::message(
        fmt::format("git worktree add did not finish within {} s", kGitCallLimit.count())));
  }
  if (!run->status->success()) {
    return std::unexpected(ChainedError::message(
        fmt::format("git worktree add failed: {}", trim_white_space(utf8_lossy(run->err)))));
  }
  return true;
}

struct ArtifactPrint {
  uint64_t size = 0;
  std::string sha256;
};

// The size and digest of the file at `artifact`, read through one descriptor.
platform::IoResult<ArtifactPrint> artifact_print(const fs::path& artifact) {
  auto file = platform::open_for_reading(artifact);
  if (!file) return std::unexpected(file.error());
  auto size = platform::file_size(file->get());
  if (!size) return std::unexpected(size.error());
  auto digest = platform::sha256_fd(file->get());
  if (!digest) return std::unexpected(digest.error());
  return ArtifactPrint{*size, std::move(*digest)};
}

// A stored record is reused only for the same commit and only while its artifact passes the same
// check as a fresh build's and is still the file that build made: a record edited to point
// elsewhere, an artifact replaced by hand, or a record too old to tell, is not run.
std::optional<GitBuildRecord> reusable_record(const fs::path& path, const RevisionRequest& request,
                                              const fs::path& worktree) {
  auto bytes = platform::read_own_file(path);
  if (!bytes) return std::nullopt;
  auto record = read_git_build_record(*bytes);
  if (!record || record->commit != request.commit) return std::nullopt;
  if (!record->artifact_size || !record->artifact_sha256) return std::nullopt;
  std::error_code ec;
  fs::path canonical_worktree = fs::canonical(worktree, ec);
  if (ec || record->worktree != canonical_worktree) return std::nullopt;
  fs::path artifact = fs::canonical(record->artifact, ec);
  if (ec || artifact != record->artifact || !confined(artifact, canonical_worktree)) {
    return std::nullopt;
  }
  auto print = artifact_print(artifact);
  if (!print || print->size != *record->artifact_size ||
      print->sha256 != *record->artifact_sha256) {
    return std::nullopt;
  }
  record->requested_ref = request.requested_ref;
  record->cached = true;
  return std::move(*record);
}

// Clears the way to the artifact before a build. A link on it (planted in the cached worktree,
// or left by an earlier build) would have the build write through it to a file outside the
// cache, and a stale file there would pass for what the build made: whatever stands on the path
// and is no part of the commit goes. A link the commit itself tracks is refused, naming the way
// out. An artifact path that leaves the worktree is left to the check after the build.
ChainedResult<void> clear_artifact_path(const fs::path& worktree, const fs::path& artifact) {
  const fs::path relative = artifact.lexically_normal();
  if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") return {};
  fs::path inside;
  for (auto step = relative.begin(); step != relative.end(); ++step) {
    if (step->empty() || *step == ".") continue;
    inside /= *step;
    const bool last = std::next(step) == relative.end();
    const auto kind = platform::entry_kind(worktree / inside);
    if (!kind) return {};
    const bool link = *kind == platform::EntryKind::Symlink;
    if (!link && !(last && *kind == platform::EntryKind::Regular)) continue;
    auto tracked = run_git(worktree, {"ls-files", "--", inside.generic_string()});
    if (!tracked) return std::unexpected(std::move(tracked.error()));
    if (!tracked->empty()) {
      if (!link) return {};
      return std::unexpected(ChainedError::message(fmt::format(
          "build artifact {} lies through {}, a link the commit tracks, so a build could write "
          "outside its worktree; choose an artifact path without links",
          path_display(artifact), path_display(inside))));
    }
    std::error_code ec;
    if (!fs::remove(worktree / inside, ec) && ec) {
      return std::unexpected(ChainedError::context(
          fmt::format("removing {} from the artifact path before the build; remove it by hand "
                      "or delete the cached worktree {}",
                      path_display(worktree / inside), path_display(worktree)),
          IoError::from_error_code(ec)));
    }
    if (link) return {};  // what lay beyond the link is not in the worktree
  }
  return {};
}

struct BuildRun {
  enum class Outcome { Success, Failed, TimedOut } outcome;
  std::string stdout_tail;
  std::string stderr_tail;
};

ChainedResult<BuildRun> run_build(const BuildSpec& spec, const fs::path& worktree) {
  platform::SpawnOptions options;
  options.program = spec.cmd;
  options.args = spec.args;
  options.env.assign(spec.env.begin(), spec.env.end());
  // A build run from a git hook or a CI job must act on its own worktree: a "git clean" in it
  // would otherwise clean the repository the inherited variables name.
  drop_repository_selection(options);
  options.dir = worktree;
  // The build leads a process group of its own, away from the terminal's foreground group: a
  // read from the terminal would stop it, so it reads nothing.
  options.stdin_mode = platform::Stdio::Null;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) {
    const std::string phrase = fmt::format("launching build command '{}'", spec.cmd);
    // The build's `cmd` and `args` are read as an engine's are: the same slips have the same fix.
    if (auto problem = diagnose_engine_command(spec.cmd, worktree)) {
      return std::unexpected(
          ChainedError::message(fmt::format("{}. {}", problem->what, problem->fix_sentence()))
              .with_context(phrase));
    }
    return std::unexpected(ChainedError::context(phrase, child.error()));
  }
  auto timeout = std::chrono::seconds(
      std::max<uint64_t>(std::min<uint64_t>(spec.timeout_seconds, 100ull * 365 * 24 * 3600), 1));
  // At the deadline the whole group goes: compilers and make's children hold the pipes and write
  // into the worktree.
  auto captured =
      platform::capture_child(*child, {}, Clock::now() + timeout, kBuildOutputTailBytes);
  if (!captured) {
    return std::unexpected(ChainedError::context("waiting for build command", captured.error()));
  }
  BuildRun run{};
  if (!captured->status) {
    run.outcome = BuildRun::Outcome::TimedOut;
  } else {
    run.outcome =
        captured->status->success() ? BuildRun::Outcome::Success : BuildRun::Outcome::Failed;
  }
  run.stdout_tail = utf8_lossy(captured->out);
  run.stderr_tail = utf8_lossy(captured->err);
  return run;
}

}  // namespace

ChainedResult<GitBuildRecord> build_revision(const RevisionRequest& request,
                                             const BuildSpec& spec) {
  std::error_code ec;
  for (const char* dir : {"worktrees", "records"}) {
    fs::create_directories(request.cache / dir, ec);
    if (ec) return std::unexpected(ChainedError::io(IoError::from_error_code(ec)));
  }
  const std::string short_commit = shorten_commit(request.commit);
  const fs::path worktree = request.cache / "worktrees" / short_commit;
  auto fresh_sources = ensure_worktree(request, worktree);
  if (!fresh_sources) return std::unexpected(std::move(fresh_sources.error()));
  const fs::path record_path =
      request.cache / "records" / fmt::format("{}-{}.json", short_commit, build_spec_key(spec));
  if (!*fresh_sources) {
    if (auto stored = reusable_record(record_path, request, worktree)) return std::move(*stored);
  }

  if (auto cleared = clear_artifact_path(worktree, spec.artifact); !cleared) {
    return std::unexpected(std::move(cleared.error()));
  }
  const auto start = Clock::now();
  auto run = run_build(spec, worktree);
  if (!run) return std::unexpected(std::move(run.error()));
  if (run->outcome != BuildRun::Outcome::Success) {
    // A build cut off by its deadline says which key of the build spec gives it longer.
    const std::string ending =
        run->outcome == BuildRun::Outcome::Failed
            ? std::string("failed")
            : fmt::format(
                  "timed out after {} s; if it is slow, raise `timeout_seconds` in the "
                  "build specification",
                  std::max<uint64_t>(spec.timeout_seconds, 1));
    return std::unexpected(ChainedError::message(fmt::format(
        "build for {} ({}) {}\nstdout tail:\n{}\nstderr tail:\n{}", request.requested_ref,
        short_commit, ending, run->stdout_tail, run->stderr_tail)));
  }
  const fs::path joined = worktree / spec.artifact;
  fs::path artifact = fs::canonical(joined, ec);
  if (ec) {
    return std::unexpected(
        ChainedError::context(fmt::format("resolving built artifact {}", path_display(joined)),
                              IoError::from_error_code(ec)));
  }
  fs::path canonical_worktree = fs::canonical(worktree, ec);
  if (ec) return std::unexpected(ChainedError::io(IoError::from_error_code(ec)));
  if (!confined(artifact, canonical_worktree)) {
    return std::unexpected(ChainedError::message(fmt::format(
        "build artifact {} must be a file inside its detached worktree {}; choose an artifact "
        "path inside it, or delete that worktree to have it made again",
        path_display(artifact), path_display(canonical_worktree))));
  }
  auto print = artifact_print(artifact);
  if (!print) {
    return std::unexpected(ChainedError::context(
        fmt::format("reading built artifact {}", path_display(artifact)), print.error()));
  }
  std::vector<std::string> keys;
  for (const auto& [name, value] : spec.env) keys.push_back(name);
  GitBuildRecord record{
      .requested_ref = request.requested_ref,
      .commit = request.commit,
      .worktree = canonical_worktree,
      .artifact = artifact,
      .command = spec.cmd,
      .args = spec.args,
      .environment_keys = std::move(keys),
      .cached = false,
      .elapsed_ms = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()),
      .stdout_tail = std::move(run->stdout_tail),
      .stderr_tail = std::move(run->stderr_tail),
      .artifact_size = print->size,
      .artifact_sha256 = std::move(print->sha256)};
  std::string text;
  json::Writer w(text, json::Style::Pretty);
  if (auto rendered = serialize_git_build_record(w, record); !rendered) {
    return std::unexpected(ChainedError::message(rendered.error().display()));
  }
  if (auto written = platform::write_own_file(record_path, text); !written) {
    return std::unexpected(ChainedError::io(written.error()));
  }
  return record;
}

}  // namespace vantorelle
