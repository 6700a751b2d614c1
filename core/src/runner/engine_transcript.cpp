#include "runner/engine_transcript.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "preflight/preflight_output.hpp"

namespace vantorelle {

std::string sanitize_file_name(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    const int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c >= 0 && (u_isalnum(c) || c == '-')) {
      result.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
    } else {
      result.push_back('_');
    }
  }
  return result;
}

std::optional<std::filesystem::path> engine_transcript_path(const OutputConfig& output,
                                                            std::string_view engine_name,
                                                            std::uint64_t worker_index) {
  if (!output.debug) return std::nullopt;
  return run_directory_of(output) / "transcripts" /
         fmt::format("{}-worker{}.log", sanitize_file_name(engine_name), worker_index);
}

}  // namespace vantorelle
