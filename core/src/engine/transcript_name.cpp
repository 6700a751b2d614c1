/*
 * Turns engine display names into transcript file names: each name is sanitized code point by code
 * point, stems that collide after sanitizing get the engine's list index appended, and a stem is
 * then joined with a worker number or the kibitzer suffix.
 */
#include "engine/transcript_name.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <map>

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
    // An ill-formed UTF-8 sequence yields a negative code point and becomes one '_'.
    U8_NEXT(bytes, offset, length, c);
    if (c >= 0 && (u_isalnum(c) || c == '-')) {
      result.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
    } else {
      result.push_back('_');
    }
  }
  return result;
}

std::vector<std::string> transcript_stems(std::span<const EngineProfile> engines) {
  std::vector<std::string> stems;
  stems.reserve(engines.size());
  std::map<std::string_view, std::size_t> sharing;  // engines per sanitized name
  for (const EngineProfile& engine : engines) stems.push_back(sanitize_file_name(engine.name));
  for (const std::string& stem : stems) ++sharing[stem];
  // Suffixes go on a copy, because the map's keys are views into `stems` and must stay unchanged;
  // "x y" and "x_y" become "x_y.0" and "x_y.1".
  std::vector<std::string> unique = stems;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    if (sharing[stems[i]] > 1) unique[i] += fmt::format(".{}", i);
  }
  return unique;
}

std::string transcript_file_name(std::string_view stem, std::uint64_t worker) {
  return fmt::format("{}-worker{}.log", stem, worker);
}

std::string kibitzer_transcript_file_name(std::string_view stem) {
  return fmt::format("{}-kibitzer.log", stem);
}

}  // namespace vantorelle
