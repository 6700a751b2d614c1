// How an engine is built inside a revision's worktree, and which file that build produces: the
// TOML file named by `git-test --build-spec`.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

struct BuildSpec {
  std::string cmd;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::filesystem::path artifact;
  uint64_t timeout_seconds = 1800;
};

// The build spec, or the TOML reader's rendered message. Values are not judged here: their
// consequences arise in the build.
std::expected<BuildSpec, std::string> parse_build_spec(std::string_view text);

// Identifies a spec by content, every field included: 16 lower-case hexadecimal digits of the
// FNV-1a hash of the spec's compact JSON form.
std::string build_spec_key(const BuildSpec& spec);

}  // namespace vantorelle
