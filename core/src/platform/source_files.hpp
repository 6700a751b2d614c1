// The files of a program's own source under its folder: how a run covers the modules an
// interpreted engine's script imports from beside it, without knowing what the interpreter loads.
//
// The walk is bounded, so that a script kept in a large folder (a home directory, a folder of
// tools) costs a start no more than a glance: past the bound, the walk says so and lists nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantorelle::platform {

struct SourceBound {
  std::size_t files = 0;    // at most this many source files
  std::size_t entries = 0;  // among at most this many entries looked at, folders included
};

// The regular files under `folder` and its subfolders whose extension (".py") is one of
// `extensions`, sorted; hidden names (".git", ".venv") and links to folders are passed over.
// Nothing when the walk would go beyond `bound`, or when `folder` cannot be read.
std::optional<std::vector<std::filesystem::path>> source_files(
    const std::filesystem::path& folder, std::span<const std::string_view> extensions,
    SourceBound bound);

}  // namespace vantorelle::platform
