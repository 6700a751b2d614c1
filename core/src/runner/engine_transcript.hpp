// Where a game worker's engine, and a kibitzer, writes its dialogue when `output.debug` is on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"
#include "config/output_config.hpp"

namespace vantorelle {

// "transcripts/{stem}-worker{index}.log" under the output directory with debug on, `stem` being
// the engine's from transcript_stems; else nothing.
std::optional<std::filesystem::path> engine_transcript_path(const OutputConfig& output,
                                                            std::string_view stem,
                                                            std::uint64_t worker_index);

// With debug on, "transcripts/{stem}-kibitzer.log" under the output directory for each of the
// `kibitzers`, `stem` being its from transcript_stems of the kibitzers; else an empty list.
std::vector<std::optional<std::filesystem::path>> kibitzer_transcript_paths(
    const OutputConfig& output, std::span<const EngineProfile> kibitzers);

}  // namespace vantorelle
