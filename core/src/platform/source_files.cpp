/*
 * Walks the folder recursively, counts every entry against the bound, keeps the regular files
 * whose extension is listed and sorts them; any error of the walk, or passing either bound, gives
 * nothing rather than a partial list.
 */
#include "platform/source_files.hpp"

#include <algorithm>
#include <system_error>

namespace vantorelle::platform {

std::optional<std::vector<std::filesystem::path>> source_files(
    const std::filesystem::path& folder, std::span<const std::string_view> extensions,
    SourceBound bound) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return std::nullopt;
  std::size_t entries = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    if (++entries > bound.entries) return std::nullopt;
    const fs::path& path = it->path();
    if (path.filename().string().starts_with('.')) {
      // A hidden folder is counted but not entered, so nothing below it counts against the bound.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    const std::string extension = path.extension().string();
    if (std::ranges::find(extensions, extension) == extensions.end()) continue;
    // With `bound.files` at 2, a third match returns nothing.
    if (files.size() == bound.files) return std::nullopt;
    files.push_back(path);
  }
  if (ec) return std::nullopt;
  std::ranges::sort(files);
  return files;
}

}  // namespace vantorelle::platform
