/*
 * Runs Git as a child process for each query. git_spawn_options builds `git -C DIR ...` with a
 * scrubbed environment and a null stdin. run_git waits for it under a deadline and turns a launch
 * failure, a timeout or a non-zero exit into a ChainedError. resolve_commit and probe_work_tree
 * each make one run_git call and check its output. format_git_path and drop_repository_selection
 * are also used directly by callers that build their own SpawnOptions.
 */
#include "gittest/git_runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/path_text.hpp"
#include "platform/run_captured.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// Variables by which Git picks its repository, work tree, index, object store or configuration.
constexpr std::array<std::string_view, 16> kRepositorySelecting = {
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_OBJECT_DIRECTORY",
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_NAMESPACE",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
};

// Accepts exactly 40 hexadecimal digits of either case; resolve_commit lower-cases them
// afterwards.
bool is_commit_id_text(std::string_view text) {
  return text.size() == 40 &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace

std::string format_git_path(const std::filesystem::path& path) {
  std::string text = path_display(path);
  // The UNC form is tested first because it also starts with \\?\, so \\?\UNC\host\share becomes
  // \\host\share, while \\?\C:\repo falls through and becomes C:\repo.
  if (text.size() > 7 && text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

void drop_repository_selection(platform::SpawnOptions& options) {
  // Appends rather than replaces, so names already listed stay removed; the prefixes catch the
  // numbered GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n pairs that GIT_CONFIG_COUNT announces.
  options.env_remove.insert(options.env_remove.end(), kRepositorySelecting.begin(),
                            kRepositorySelecting.end());
  options.env_remove_prefixes.insert(options.env_remove_prefixes.end(),
                                     {"GIT_CONFIG_KEY_", "GIT_CONFIG_VALUE_"});
}

platform::SpawnOptions git_spawn_options(const std::filesystem::path& dir,
                                         std::vector<std::string> args) {
  platform::SpawnOptions options;
  options.program = "git";
  // -C goes before the subcommand so Git changes directory before it looks for any repository.
  options.args = {"-C", format_git_path(dir)};
  std::ranges::move(args, std::back_inserter(options.args));
  options.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  drop_repository_selection(options);
  options.stdin_mode = platform::Stdio::Null;
  return options;
}

ChainedResult<std::string> run_git(const std::filesystem::path& dir, std::vector<std::string> args,
                                   std::chrono::seconds limit) {
  auto run = platform::run_captured(git_spawn_options(dir, std::move(args)),
                                    std::chrono::steady_clock::now() + limit);
  if (!run) return std::unexpected(ChainedError::context("launching git", run.error()));
  // An absent status means the deadline passed before Git exited.
  if (!run->status) {
    return std::unexpected(
        ChainedError::message(fmt::format("git did not finish within {} s", limit.count())));
  }
  if (!run->status->success()) {
    return std::unexpected(ChainedError::message(
        fmt::format("git failed: {}", trim_white_space(utf8_lossy(run->err)))));
  }
  return utf8_lossy(run->out);
}

ChainedResult<std::string> resolve_commit(const std::filesystem::path& repository,
                                          std::string_view ref) {
  if (ref.starts_with('-')) {
    return std::unexpected(
        ChainedError::message(fmt::format("invalid ref '{}': a ref must not begin with '-'", ref)));
  }
  // The doubled braces yield REF^{commit}, e.g. v1.0^{commit}, so a tag is peeled to its commit,
  // and --verify rejects anything that does not name exactly one.
  auto out = run_git(repository, {"rev-parse", "--verify", fmt::format("{}^{{commit}}", ref)});
  if (!out) {
    // Git's own complaint ("Needed a single revision") does not say which ref it could not use.
    return std::unexpected(
        std::move(out.error()).with_context(fmt::format("resolving ref '{}'", ref)));
  }
  std::string id(trim_white_space(*out));
  if (!is_commit_id_text(id)) {
    return std::unexpected(
        ChainedError::message(fmt::format("Git returned an invalid commit id for '{}'", ref)));
  }
  // Lower-casing gives one text per commit, the form RevisionRequest::commit documents.
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return std::tolower(c); });
  return id;
}

ChainedResult<void> probe_work_tree(const std::filesystem::path& repository) {
  auto out = run_git(repository, {"rev-parse", "--is-inside-work-tree"});
  if (!out) return std::unexpected(std::move(out.error()));
  // Git prints true only inside a work tree; inside a .git directory it prints false and still
  // exits 0.
  if (trim_white_space(*out) != "true") {
    return std::unexpected(
        ChainedError::message(fmt::format("{} is not a Git work tree", path_display(repository))));
  }
  return {};
}

std::string shorten_commit(std::string_view commit) {
  return std::string(commit.substr(0, 12));
}

}  // namespace vantorelle
