#include "openings/source_file.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "platform/read_file.hpp"
#include "util/text.hpp"
#include "platform/text_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The last component as a path library that ignores trailing separators and "." components
// sees it; nothing for a root, "." or "..".
std::optional<std::string_view> last_component(std::string_view path) {
  for (;;) {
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

CoreError reading_error(const std::filesystem::path& path, const IoError& error) {
  return CoreError::opening(
      fmt::format("reading '{}': {}", utf8_lossy(path.native()), error.display()));
}

}  // namespace

std::string source_label(const std::filesystem::path& path) {
  const std::string& text = path.native();
  return utf8_lossy(last_component(text).value_or(text));
}

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  auto name = last_component(path.native());
  if (!name) return false;
  std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return equals_ignoring_ascii_case(name->substr(dot + 1), extension);
}

Result<std::string> read_opening_text(const std::filesystem::path& path) {
  auto text = platform::read_utf8_file(path);
  if (!text) return std::unexpected(reading_error(path, text.error()));
  if (text->starts_with(kByteOrderMark)) text->erase(0, kByteOrderMark.size());
  return std::move(*text);
}

Result<std::string> read_opening_bytes(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::unexpected(reading_error(path, bytes.error()));
  return std::move(*bytes);
}

}  // namespace vantorelle
