/*
 * `LineWriter` appends each line to one string and writes that string out only once it holds 64
 * KiB. `finish` writes what is left and syncs the data, so the last lines reach the file only
 * through `finish`.
 */
#include "platform/line_writer.hpp"

#include "platform/durable_file.hpp"
#include "platform/file_io.hpp"
#include "platform/file_ops.hpp"

namespace vantorelle::platform {
namespace {

constexpr size_t kLineBufferBytes = size_t{1} << 16;

}  // namespace

IoResult<LineWriter> LineWriter::create(const std::filesystem::path& path) {
  auto file = create_new_file(path);
  if (!file) return std::unexpected(file.error());
  LineWriter writer(std::move(*file));
  writer.buffer_.reserve(kLineBufferBytes);
  return writer;
}

IoResult<void> LineWriter::write_line(std::string_view line) {
  buffer_ += line;
  buffer_ += '\n';
  // Below 65536 bytes nothing is written; the line that reaches the limit goes out whole with the
  // rest.
  if (buffer_.size() < kLineBufferBytes) return {};
  auto written = write_all(fd_.get(), buffer_);
  buffer_.clear();
  return written;
}

IoResult<void> LineWriter::finish() {
  if (auto written = write_all(fd_.get(), buffer_); !written) return written;
  buffer_.clear();
  return sync_file_data(fd_.get());
}

}  // namespace vantorelle::platform
