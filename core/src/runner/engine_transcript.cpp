#include "runner/engine_transcript.hpp"

#include "engine/transcript_name.hpp"
#include "preflight/preflight_output.hpp"

namespace vantorelle {

std::optional<std::filesystem::path> engine_transcript_path(const OutputConfig& output,
                                                            std::string_view stem,
                                                            std::uint64_t worker_index) {
  if (!output.debug) return std::nullopt;
  return run_directory_of(output) / kTranscriptsDirName / transcript_file_name(stem, worker_index);
}

}  // namespace vantorelle
