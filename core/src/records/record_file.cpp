#include "records/record_file.hpp"

#include <fmt/format.h>

#include <system_error>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {

Result<void> append_record_text(const std::filesystem::path& path, std::string_view text) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      return std::unexpected(CoreError::from_error_code(ec).with_context(
          fmt::format("creating directory {}", path_display(path.parent_path()))));
    }
  }
  const auto appending = [&] { return fmt::format("appending to {}", path_display(path)); };
  auto file = platform::open_for_append(path);
  if (!file) return std::unexpected(CoreError(std::move(file).error()).with_context(appending()));
  // A record written in part (a full disk) would glue the next one onto its remnant: the file is
  // cut back to where the record began.
  auto size_before = platform::file_size(file->get());
  if (!size_before) {
    return std::unexpected(CoreError(std::move(size_before).error()).with_context(appending()));
  }
  auto written = platform::write_all(file->get(), text);
  if (!written) {
    (void)platform::truncate_file(file->get(), *size_before);
    return std::unexpected(CoreError(std::move(written).error()).with_context(appending()));
  }
  return {};
}

}  // namespace vantorelle
