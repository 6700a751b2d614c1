// Where a game worker's engine writes its dialogue when `output.debug` is on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/output_config.hpp"

namespace vantorelle {

// Every character that is not a Unicode letter or digit or '-' becomes '_'; the result has as
// many characters as the text.
std::string sanitize_file_name(std::string_view text);

// "transcripts/{name}-worker{index}.log" under the output directory with debug on; else nothing.
std::optional<std::filesystem::path> engine_transcript_path(const OutputConfig& output,
                                                            std::string_view engine_name,
                                                            std::uint64_t worker_index);

}  // namespace vantorelle
