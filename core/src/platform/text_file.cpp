/*
 * Reads a whole file and checks that its bytes are UTF-8, so the caller gets the text, the read's
 * own error, or the single InvalidData error of invalid_utf8_error().
 */
#include "platform/text_file.hpp"

#include "platform/dir_handle.hpp"
#include "platform/read_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle::platform {

namespace {

IoResult<std::string> checked_utf8(IoResult<std::string> text) {
  // A failed read passes through unchanged, and the UTF-8 check runs only on bytes that were
  // actually read.
  if (text && !is_valid_utf8(*text)) return std::unexpected(invalid_utf8_error());
  return text;
}

}  // namespace

IoResult<std::string> read_utf8_file(const std::filesystem::path& path) {
  return checked_utf8(read_file(path));
}

IoResult<std::string> read_own_utf8_file(const std::filesystem::path& path) {
  return checked_utf8(read_own_file(path));
}

IoError invalid_utf8_error() {
  return IoError::custom(IoError::Kind::InvalidData, "stream did not contain valid UTF-8");
}

}  // namespace vantorelle::platform
