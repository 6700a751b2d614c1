#include "platform/text_file.hpp"

#include "platform/read_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle::platform {

IoResult<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (text && !is_valid_utf8(*text)) return std::unexpected(invalid_utf8_error());
  return text;
}

IoError invalid_utf8_error() {
  return IoError::custom(IoError::Kind::InvalidData, "stream did not contain valid UTF-8");
}

}  // namespace vantorelle::platform
