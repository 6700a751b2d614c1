// Turns one resolved commit into one built engine: a detached worktree per commit in the build
// cache, a build record per commit and spec, and the build command run shell-free under its
// timeout.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "chained_failure.hpp"
#include "gittest/build_record.hpp"
#include "gittest/build_spec.hpp"

namespace vantorelle {

struct RevisionRequest {
  std::filesystem::path repository;  // canonical work tree
  std::string requested_ref;
  std::string commit;           // 40 lower-case hexadecimal digits
  std::filesystem::path cache;  // canonical
};

// The record of the build, run now (`cached` false) or reused from the cache (`cached` true).
ChainedResult<GitBuildRecord> build_revision(const RevisionRequest& request, const BuildSpec& spec);

}  // namespace vantorelle
