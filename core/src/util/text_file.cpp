/*
 * Reads a whole file and turns contents that are not valid UTF-8 into an InvalidData error. Read
 * failures pass through unchanged.
 */
#include "util/text_file.hpp"

#include "platform/read_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle {

platform::IoResult<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (text && !is_valid_utf8(*text)) {
    return std::unexpected(
        IoError::custom(IoError::Kind::InvalidData, "stream did not contain valid UTF-8"));
  }
  return text;
}

}  // namespace vantorelle
