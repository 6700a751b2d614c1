// What the fuzz harnesses share: the input as text, a scratch directory for the readers that take
// a file, and the check that turns a broken promise into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "../core/platform/temp_dir.hpp"

namespace vantorelle::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A failed check aborts, which libFuzzer reports as a crash with the input that caused it.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Calls `f` with each line of `text` (without its "\n"), the last one also when it has no "\n".
template <typename F>
void for_each_line(std::string_view text, F f) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    f(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// For a reader with a writer: what `read` takes from `text`, written by `write` and read again, is
// equal, and writing it again gives the same text. Returns what was read, if anything.
template <typename Read, typename Write>
auto read_round_trip(std::string_view text, Read read, Write write)
    -> std::optional<typename std::invoke_result_t<Read, std::string_view>::value_type> {
  auto value = read(text);
  if (!value) {
    (void)value.error().to_string();
    return std::nullopt;
  }
  const std::string written = write(*value);
  auto again = read(written);
  require(again.has_value(), "what was written reads back");
  require(*again == *value, "what was written reads back equal");
  require(write(*again) == written, "writing is stable");
  return std::move(*value);
}

// One directory for the whole run, removed at exit; each input overwrites the same files.
inline const std::filesystem::path& scratch_dir() {
  static const testing::TempDir dir;
  return dir.path();
}

inline std::filesystem::path write_scratch(std::string_view name, std::string_view content) {
  std::filesystem::path path = scratch_dir() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

}  // namespace vantorelle::fuzz
