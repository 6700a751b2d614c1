// Appending a game record to a PGN or EPD output file.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace vantorelle {

// Appends `text` whole to the file, creating the file and any missing parent directories.
// Nothing already in the file is read or rewritten. A failure is the I/O error (a write that
// stores nothing: "failed to write whole buffer") under a phrase naming the file or directory;
// the file is then cut back to its size before the append, so no partial record stays behind
// (unless the cut itself fails).
Result<void> append_record_text(const std::filesystem::path& path, std::string_view text);

}  // namespace vantorelle
