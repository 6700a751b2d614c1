#include "log/event_sink.hpp"

#include <string>

#include "log/event_log_reader.hpp"
#include "log/log_tail.hpp"
#include "platform/durable_file.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr size_t kBufferBytes = 8192;

class FileEventSink final : public EventSink {
 public:
  explicit FileEventSink(platform::UniqueFd fd) : fd_(std::move(fd)) {
    buffer_.reserve(kBufferBytes);
  }
  ~FileEventSink() override { (void)flush_event_sink(); }

  platform::IoResult<void> append_event_line(std::string_view text) override {
    buffer_.append(text);
    buffer_.push_back('\n');
    if (buffer_.size() < kBufferBytes) return {};
    return flush_event_sink();
  }

  platform::IoResult<void> flush_event_sink() override {
    if (buffer_.empty()) return {};
    auto written = platform::write_all(fd_.get(), buffer_);
    // A failed write may have put part of the buffer in the file; retrying it would repeat that
    // part, so the buffer is dropped either way.
    buffer_.clear();
    return written;
  }

  platform::IoResult<void> sync_event_sink() override {
    return platform::sync_file_data(fd_.get());
  }

  bool flushes_per_batch() const override { return true; }

 private:
  platform::UniqueFd fd_;
  std::string buffer_;
};

// The reader drops a damaged last line, and an append behind it would make it a damaged line
// before the end, which refuses the whole log. So the file is cut back to its last line the
// reader takes, and that line is given its "\n" when it lacks one.
platform::IoResult<void> end_with_complete_line(int fd) {
  auto size = platform::file_size(fd);
  if (!size) return std::unexpected(size.error());
  if (*size == 0) return {};
  auto last = line_ending_at(fd, *size);
  if (!last) return std::unexpected(last.error());
  if (last->start == *size) {
    // The file ends with "\n": the last line is the one that "\n" ends.
    auto ended = line_ending_at(fd, *size - 1);
    if (!ended) return std::unexpected(ended.error());
    if (ended->text.ends_with('\r')) ended->text.pop_back();
    if (log_line_is_readable(ended->text)) return {};
    return platform::truncate_file(fd, ended->start);
  }
  // Blanks after the last "\n" are cut like any remnant: they hold nothing.
  if (!trim_white_space(last->text).empty() && log_line_is_readable(last->text)) {
    return platform::write_all(fd, "\n");
  }
  return platform::truncate_file(fd, last->start);
}

}  // namespace

Result<std::unique_ptr<EventSink>> open_event_log_sink(const std::filesystem::path& path) {
  auto fd = platform::open_own_file_for_append(path);
  if (!fd) return std::unexpected(fd.error());
  std::filesystem::path dir = path.parent_path();
  // Also what makes the run's config.toml entry durable: it is written without a sync of its own.
  if (auto synced = platform::sync_directory(dir.empty() ? "." : dir); !synced) {
    return std::unexpected(synced.error());
  }
  if (auto repaired = end_with_complete_line(fd->get()); !repaired) {
    return std::unexpected(repaired.error());
  }
  return std::make_unique<FileEventSink>(std::move(*fd));
}

}  // namespace vantorelle
