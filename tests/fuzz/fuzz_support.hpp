// What the fuzz harnesses share: the input as text, a scratch directory for the readers that take
// a file, and the check that turns a broken promise into a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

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
