#include "openings/source_file.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/text_file.hpp"
#include "util/text.hpp"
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

}  // namespace

CoreError opening_read_error(const std::filesystem::path& path, const IoError& error) {
  return CoreError::opening(
      fmt::format("reading '{}': {}", path_display(path), error.system_text()));
}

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

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  std::error_code size_error;
  std::error_code time_error;
  FileStamp stamp{.size = std::filesystem::file_size(path, size_error),
                  .modified = std::filesystem::last_write_time(path, time_error)};
  if (size_error || time_error) return std::nullopt;
  return stamp;
}

Result<OpeningSource> open_opening_source(const std::filesystem::path& path) {
  auto fd = platform::open_for_reading(path);
  if (!fd) return std::unexpected(opening_read_error(path, fd.error()));
  auto size = platform::file_size(fd->get());
  if (!size) return std::unexpected(opening_read_error(path, size.error()));
  return OpeningSource{.path = path, .fd = std::move(*fd), .size = *size};
}

Result<void> for_each_source_line(const OpeningSource& source, std::uint64_t from,
                                  const platform::LineVisitor& visit, std::size_t chunk) {
  return for_each_source_line(source, from, source.size, visit, chunk);
}

Result<void> for_each_source_line(const OpeningSource& source, std::uint64_t from, std::uint64_t to,
                                  const platform::LineVisitor& visit, std::size_t chunk) {
  bool utf8 = true;
  auto read = platform::for_each_line(
      source.fd.get(), from, to,
      [&](const platform::FileLine& line) {
        platform::FileLine shown = line;
        if (line.start == 0 && line.text.starts_with(kByteOrderMark)) {
          shown.start = kByteOrderMark.size();
          shown.text.remove_prefix(kByteOrderMark.size());
        }
        utf8 = is_valid_utf8(shown.text);
        return utf8 && visit(shown);
      },
      chunk);
  if (!read) return std::unexpected(opening_read_error(source.path, read.error()));
  if (!utf8) {
    return std::unexpected(opening_read_error(source.path, platform::invalid_utf8_error()));
  }
  return {};
}

CoreError changed_source_error(const std::filesystem::path& path) {
  return CoreError::opening(fmt::format("'{}' changed while it was in use", path_display(path)));
}

}  // namespace vantorelle
