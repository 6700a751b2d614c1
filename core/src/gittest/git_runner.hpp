// Every question asked of Git, and the one change made through it, is one short run of `git -C
// DIR ...` without a shell. The environment is scrubbed of the variables that make Git act on
// another repository than the one named (a git hook or a CI job sets GIT_DIR and friends), no
// prompt can wait for a terminal, and every call has a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gittest/chained_error.hpp"
#include "platform/process.hpp"

namespace vantorelle {

// A hung Git (a lock held elsewhere, a helper waiting for input) ends here.
inline constexpr std::chrono::seconds kGitCallLimit{600};

// The directory or path as put on Git's command line: the extended-length prefix of a canonical
// Windows path ("\\?\", "\\?\UNC\") dropped; anything not valid Unicode becomes U+FFFD.
std::string format_git_path(const std::filesystem::path& path);

// Leaves out of the environment `options` inherits every variable by which Git picks another
// repository, work tree, index, object store or configuration than the one found from the working
// directory; entries `options` sets itself still apply.
void drop_repository_selection(platform::SpawnOptions& options);

// How `git -C DIR ARGS...` is started: scrubbed environment, no terminal prompt.
platform::SpawnOptions git_spawn_options(const std::filesystem::path& dir,
                                         std::vector<std::string> args);

// Git's decoded standard output, untrimmed. Fails under "launching git", with "git failed: {}"
// (Git's trimmed standard error) or when the time limit passes.
GitResult<std::string> run_git(const std::filesystem::path& dir, std::vector<std::string> args,
                               std::chrono::seconds limit = kGitCallLimit);

// The 40 lower-case hexadecimal digits of the commit `ref` denotes. A ref beginning with "-"
// would be read by Git as an option and is refused; a ref Git cannot resolve fails under
// "resolving ref '{}'".
GitResult<std::string> resolve_commit(const std::filesystem::path& repository,
                                      std::string_view ref);

// Passes when `repository` lies inside a work tree.
GitResult<void> probe_work_tree(const std::filesystem::path& repository);

// The first 12 characters, or the whole text when shorter.
std::string shorten_commit(std::string_view commit);

}  // namespace vantorelle
