/*
 * Builds the paths where a game worker's engine and each kibitzer write their dialogue, all under
 * the run directory's transcripts directory, and only when debug output is on.
 */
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

std::vector<std::optional<std::filesystem::path>> kibitzer_transcript_paths(
    const OutputConfig& output, std::span<const EngineProfile> kibitzers) {
  std::vector<std::optional<std::filesystem::path>> paths;
  // Without debug the list is empty rather than a list of empty entries, so a caller cannot index
  // it by kibitzer.
  if (!output.debug) return paths;
  for (const std::string& stem : transcript_stems(kibitzers)) {
    paths.emplace_back(run_directory_of(output) / kTranscriptsDirName /
                       kibitzer_transcript_file_name(stem));
  }
  return paths;
}

}  // namespace vantorelle
