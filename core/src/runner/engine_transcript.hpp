// Where a game worker's engine writes its dialogue when `output.debug` is on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "config/output_config.hpp"

namespace vantorelle {

// "transcripts/{stem}-worker{index}.log" under the output directory with debug on, `stem` being
// the engine's from transcript_stems; else nothing.
std::optional<std::filesystem::path> engine_transcript_path(const OutputConfig& output,
                                                            std::string_view stem,
                                                            std::uint64_t worker_index);

}  // namespace vantorelle
