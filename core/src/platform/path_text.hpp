// A path as text. Paths are bytes to the operating system; people and files read text, so every
// place that shows or writes a path goes through here:
// - `path_display` is for people (messages, reports, listings): never fails, and bytes that are
//   not UTF-8 become U+FFFD, so a terminal never receives broken UTF-8. Control characters are
//   kept as they are, as every message and report has always shown them.
// - `path_utf8_text` is for files that store a path and must read it back exactly: the text
//   itself or nothing, and `path_not_utf8_error` is the failure to report then.
#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"

namespace vantorelle {

// The path's text, with U+FFFD for bytes that are not UTF-8.
std::string path_display(const std::filesystem::path& path);

// The path's text, or nullptr when it is not UTF-8.
const std::string* path_utf8_text(const std::filesystem::path& path);

// The failure of writing a path that is not UTF-8.
CoreError path_not_utf8_error();

}  // namespace vantorelle
