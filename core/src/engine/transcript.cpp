#include "engine/transcript.hpp"

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "platform/local_time.hpp"

namespace vantorelle {
namespace {

std::string_view direction_marker(TranscriptDirection direction) {
  switch (direction) {
    case TranscriptDirection::Sent:
      return ">>";
    case TranscriptDirection::Stdout:
      return "<<";
    case TranscriptDirection::Stderr:
      return "!!";
  }
  return "??";
}

std::string format_time_of_day(const platform::LocalDateTime& t) {
  return fmt::format("{:02}:{:02}:{:02}.{:03}", t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

Result<std::shared_ptr<Transcript>> Transcript::open(const std::filesystem::path& path,
                                                     std::uint64_t limit_bytes) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(CoreError::from_error_code(ec));
  }
  auto file = platform::open_for_append(path);
  if (!file) return std::unexpected(CoreError(std::move(file).error()));
  auto size = platform::file_size(file->get());
  if (!size) return std::unexpected(CoreError(std::move(size).error()));
  return std::shared_ptr<Transcript>(new Transcript(std::move(*file), *size, limit_bytes));
}

void Transcript::write_header(std::string_view cmd) {
  auto now = platform::local_date_time_now();
  write_entry(fmt::format("=== {} started {:04}-{:02}-{:02} {} ===\n", cmd, now.year, now.month,
                          now.day, format_time_of_day(now)));
}

void Transcript::write_line(TranscriptDirection direction, std::string_view text) {
  write_timed(direction_marker(direction), text);
}

void Transcript::write_note(std::string_view text) {
  write_timed("--", text);
}

void Transcript::write_timed(std::string_view marker, std::string_view text) {
  std::lock_guard lock(mutex_);
  // The time is taken under the lock so that the file reads in time order.
  if (cut_) return;
  append_locked(fmt::format("{} {} {}\n", format_transcript_time(), marker, text));
}

void Transcript::write_entry(const std::string& entry) {
  std::lock_guard lock(mutex_);
  append_locked(entry);
}

void Transcript::append_locked(std::string_view entry) {
  if (cut_) return;
  std::string note;
  if (size_ + entry.size() > limit_) {
    cut_ = true;
    // The note may pass the limit by its own few bytes: it is the last entry of the file.
    note = fmt::format(
        "{} -- transcript cut here: it reached its limit of {} bytes, later entries "
        "are not written\n",
        format_transcript_time(), limit_);
    entry = note;
  }
  (void)platform::write_all(fd_.get(), entry);
  size_ += entry.size();
}

std::string format_transcript_time() {
  return format_time_of_day(platform::local_date_time_now());
}

}  // namespace vantorelle
