/*
 * Reads the last component and the extension of a path from its text alone, without touching the
 * file system.
 */
#include "util/file_name.hpp"

#include <cstddef>

#include "util/text.hpp"

namespace vantorelle {

std::optional<std::string_view> last_component(std::string_view path) {
  for (;;) {
    // A lone "/" is kept so the root is still recognised. Example: "a/b//." loses "/." and then
    // "/", and becomes "a/b".
    if (path.ends_with('/') && path.size() > 1) {
      path.remove_suffix(1);
    } else if (path.ends_with("/.")) {
      path.remove_suffix(2);
    } else {
      break;
    }
  }
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  auto name = last_component(path.native());
  if (!name) return false;
  std::size_t dot = name->rfind('.');
  // A dot at index 0 marks a name like ".profile", which has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  return equals_ignoring_ascii_case(name->substr(dot + 1), extension);
}

}  // namespace vantorelle
