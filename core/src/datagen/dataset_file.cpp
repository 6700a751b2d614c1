/*
 * Streams a line file to a callback in fixed-size pieces and moves a finished dataset into place
 * without replacing anything. It also creates small files durably. for_each_line holds only one
 * buffer plus the one line that straddles two pieces. Both publishing helpers sync the containing
 * directory so that the new name survives a crash.
 */
#include "datagen/dataset_file.hpp"

#include <array>

#include "platform/durable_file.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle {
namespace {

// One 64 KiB read buffer, on the stack for each call.
constexpr size_t kDatasetBufferBytes = size_t{1} << 16;

}  // namespace

platform::IoResult<void> for_each_line(
    const std::filesystem::path& path,
    const std::function<platform::IoResult<void>(std::string_view)>& line) {
  auto file = platform::open_own_file_for_reading(path);
  if (!file) return std::unexpected(file.error());
  std::array<char, kDatasetBufferBytes> buffer;
  // Holds the start of a line whose line feed lies in a later piece.
  std::string partial;
  auto read = platform::read_pieces(file->get(), buffer, [&](std::span<const char> piece) {
    std::string_view rest(piece.data(), piece.size());
    for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      platform::IoResult<void> taken;
      if (partial.empty()) {
        // With nothing carried over, the callback gets a view straight into the buffer, with no
        // copy.
        taken = line(rest.substr(0, end));
      } else {
        partial.append(rest.substr(0, end));
        taken = line(partial);
        partial.clear();
      }
      if (!taken) return taken;
      rest.remove_prefix(end + 1);
    }
    // The tail after the last line feed waits for the next piece. An empty tail appends nothing.
    partial.append(rest);
    return platform::IoResult<void>{};
  });
  if (!read) return read;
  // A final line without a line feed is still delivered. A file ending in a line feed yields no
  // extra empty line, and an empty file yields no calls.
  if (!partial.empty()) return line(partial);
  return {};
}

platform::IoResult<void> publish_dataset(const std::filesystem::path& temporary,
                                         const std::filesystem::path& output) {
  // Fails if `output` exists, so the temporary file is left untouched.
  auto renamed = platform::rename_no_replace(temporary, output);
  if (!renamed) return renamed;
  // A bare file name has an empty parent, which stands for the current directory.
  return platform::sync_directory(output.parent_path().empty() ? std::filesystem::path(".")
                                                               : output.parent_path());
}

platform::IoResult<void> write_new_file(const std::filesystem::path& path, std::string_view text) {
  auto file = platform::create_new_file(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = platform::write_all(file->get(), text); !written) return written;
  // The data is synced before the directory, so the new entry never names a file whose contents
  // were lost.
  if (auto synced = platform::sync_file_data(file->get()); !synced) return synced;
  return platform::sync_directory(path.parent_path().empty() ? std::filesystem::path(".")
                                                             : path.parent_path());
}

}  // namespace vantorelle
