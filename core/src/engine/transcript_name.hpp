// The names of the engines' transcript files: one file per engine and game worker, named after
// the engine so that a person finds its dialogue, and never shared by two engines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_profile.hpp"

namespace vantorelle {

// The directory of the run directory that holds the transcripts.
inline constexpr std::string_view kTranscriptsDirName = "transcripts";

// Every character that is not a Unicode letter or digit or '-' becomes '_'; the result has as
// many characters as the text.
std::string sanitize_file_name(std::string_view text);

// The stem of each engine's transcript names, in the order of `engines`: its sanitized display
// name, or, where the names of several engines sanitize alike ("x y" and "x_y"), the sanitized
// name followed by "." and the engine's index in the list. A sanitized name holds no ".", so no
// two engines share a stem.
std::vector<std::string> transcript_stems(std::span<const EngineProfile> engines);

// "{stem}-worker{worker}.log".
std::string transcript_file_name(std::string_view stem, std::uint64_t worker);

// "{stem}-kibitzer.log", `stem` being a kibitzer's among the kibitzers' stems: never the name of
// a game worker's transcript.
std::string kibitzer_transcript_file_name(std::string_view stem);

}  // namespace vantorelle
