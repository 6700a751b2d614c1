// The last component of a path and its extension, read from the path's text as a path library
// that ignores trailing separators and "." components reads them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantorelle {

// The last component of `path`; nothing for a root, "." or "..".
std::optional<std::string_view> last_component(std::string_view path);

// Whether the last component's extension (after its last dot; "name." has an empty one, ".name"
// and ".." have none) equals `extension` without regard to ASCII case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace vantorelle
