#include "records/record_file.hpp"

#include <system_error>

#include "platform/fd.hpp"
#include "platform/file_io.hpp"

namespace vantorelle {

Result<void> append_record_text(const std::filesystem::path& path, std::string_view text) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(CoreError::from_error_code(ec));
  }
  auto file = platform::open_for_append(path);
  if (!file) return std::unexpected(CoreError(std::move(file).error()));
  auto written = platform::write_all(file->get(), text);
  if (!written) return std::unexpected(CoreError(std::move(written).error()));
  return {};
}

}  // namespace vantorelle
