/*
 * Both functions read the path's native bytes: one converts them lossily, the other returns the
 * native string itself.
 */
#include "platform/path_text.hpp"

#include "util/unicode.hpp"

namespace vantorelle {

std::string path_display(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

const std::string* path_utf8_text(const std::filesystem::path& path) {
  // The pointer refers into `path` and is valid only while `path` is.
  return is_valid_utf8(path.native()) ? &path.native() : nullptr;
}

CoreError path_not_utf8_error() {
  return CoreError(
      IoError::custom(IoError::Kind::InvalidData, "path contains invalid UTF-8 characters"));
}

}  // namespace vantorelle
