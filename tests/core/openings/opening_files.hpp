// Files for the opening tests: the shared fixtures and small files written for one test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../platform/temp_dir.hpp"

namespace vantorelle::testing {

inline std::filesystem::path shared_fixture(std::string_view relative) {
  return std::filesystem::path(VANTORELLE_SHARED_FIXTURES) / relative;
}

inline std::filesystem::path write_file(const TempDir& dir, std::string_view name,
                                        std::string_view content) {
  std::filesystem::path path = dir.path() / name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace vantorelle::testing
