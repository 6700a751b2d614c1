// Temporary files and directories that a killed run of this program left behind, named by a fixed
// prefix and the process id of the run that made them ("NAME.tmp-4242"). The next run of the same
// command removes them, but only those whose run is certainly over: a name that merely resembles
// ours, or whose process may still be working on it, is left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantorelle::platform {

// The process id when `name` is exactly `prefix` followed by a decimal process id (no sign, no
// leading zero).
std::optional<uint32_t> leftover_process_id(std::string_view name, std::string_view prefix);

// Whether `name` is such a leftover of a run that is no longer running.
bool is_stale_leftover(std::string_view name, std::string_view prefix);

// Removes `entry` (a directory with all it holds) when its name is a stale leftover under `prefix`
// and it is of `kind` itself, never through a link; failures are ignored, the next run tries again.
void remove_if_stale_leftover(const std::filesystem::directory_entry& entry,
                              std::string_view prefix, std::filesystem::file_type kind);

// The same for every entry of `dir`.
void remove_stale_leftovers(const std::filesystem::path& dir, std::string_view prefix,
                            std::filesystem::file_type kind);

}  // namespace vantorelle::platform
