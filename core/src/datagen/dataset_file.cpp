#include "datagen/dataset_file.hpp"

#include "platform/durable_file.hpp"
#include "platform/fd.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle {

platform::IoResult<void> write_new_dataset(const std::filesystem::path& output,
                                           const std::filesystem::path& temporary,
                                           const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  {
    auto file = platform::create_new_file(temporary);
    if (!file) return std::unexpected(file.error());
    if (auto written = platform::write_all(file->get(), text); !written) return written;
    if (auto synced = platform::sync_file_data(file->get()); !synced) return synced;
  }
  return platform::rename_no_replace(temporary, output);
}

platform::IoResult<void> write_new_file(const std::filesystem::path& path, std::string_view text) {
  auto file = platform::create_new_file(path);
  if (!file) return std::unexpected(file.error());
  return platform::write_all(file->get(), text);
}

}  // namespace vantorelle
