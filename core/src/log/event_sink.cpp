#include "log/event_sink.hpp"

#include <string>

#include "events/events.hpp"
#include "log/log_tail.hpp"
#include "platform/durable_file.hpp"
#include "platform/fd.hpp"
#include "platform/file_io.hpp"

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

 private:
  platform::UniqueFd fd_;
  std::string buffer_;
};

platform::IoResult<void> end_with_complete_line(int fd) {
  auto size = platform::file_size(fd);
  if (!size) return std::unexpected(size.error());
  if (*size == 0) return {};
  auto last = line_ending_at(fd, *size);
  if (!last) return std::unexpected(last.error());
  if (last->start == *size) return {};  // the file ends with "\n"
  if (decode_logged_event(last->text)) return platform::write_all(fd, "\n");
  return platform::truncate_file(fd, last->start);
}

}  // namespace

Result<std::unique_ptr<EventSink>> open_event_log_sink(const std::filesystem::path& path) {
  auto fd = platform::open_for_append(path);
  if (!fd) return std::unexpected(fd.error());
  std::filesystem::path dir = path.parent_path();
  if (auto synced = platform::sync_directory(dir.empty() ? "." : dir); !synced) {
    return std::unexpected(synced.error());
  }
  if (auto repaired = end_with_complete_line(fd->get()); !repaired) {
    return std::unexpected(repaired.error());
  }
  return std::make_unique<FileEventSink>(std::move(*fd));
}

}  // namespace vantorelle
