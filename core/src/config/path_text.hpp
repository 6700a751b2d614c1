// Paths in written specifications: they are written as their text, which must be UTF-8.
#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"

namespace vantorelle {

// The path's text, or nullptr when it is not UTF-8.
const std::string* path_utf8_text(const std::filesystem::path& path);

// The failure of writing a path that is not UTF-8.
CoreError path_not_utf8_error();

}  // namespace vantorelle
