// Opening files as the opening readers see them: their label, their extension and their content.
//
// Every read failure is an Opening error "reading '{path}': {cause}", so that the user learns
// which file could not be used; a source is read whole or not at all.
#pragma once

#include <filesystem>
#include <string>

#include "error.hpp"

namespace vantorelle {

// The name that openings read from `path` carry: its last component, or the whole path when it
// has none (a root, or a path ending in "..").
std::string source_label(const std::filesystem::path& path);

// Whether the last component's extension (after its last dot; "name." has an empty one, ".name"
// and ".." have none) equals `extension` without regard to ASCII case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

// The file as UTF-8 text, without the byte-order mark some editors put before the first line.
Result<std::string> read_opening_text(const std::filesystem::path& path);

// The file's bytes.
Result<std::string> read_opening_bytes(const std::filesystem::path& path);

}  // namespace vantorelle
