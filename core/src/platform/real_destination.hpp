// Where a path really leads, for telling whether two spellings name one file.
#pragma once

#include <filesystem>

namespace vantorelle::platform {

// Where `path` really leads: absolute, every link on the way replaced by its target (a link whose
// target does not exist yet included), and the part that does not exist yet appended as written,
// without "." and ".." steps. Two spellings of one file, or a link to a directory the run is
// about to create, then compare equal. A path that cannot be read comes back as written.
std::filesystem::path real_destination(const std::filesystem::path& path);

}  // namespace vantorelle::platform
