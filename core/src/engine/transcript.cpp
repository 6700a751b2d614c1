#include "engine/transcript.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "platform/dir_handle.hpp"
#include "platform/file_io.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"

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

// A link where the run keeps its transcripts was planted by someone else, and following it would
// write the engines' dialogue wherever it points.
CoreError planted_link(const std::filesystem::path& path) {
  return CoreError(IoError::custom(
      IoError::Kind::InvalidInput,
      fmt::format("'{}' is a symbolic link: the run writes transcripts only into its own "
                  "directory and files; remove the link",
                  path_display(path))));
}

// The transcript file and the directory holding it belong to the run: neither is reached through
// a link, while the directory above them is taken as the user named it.
Result<platform::UniqueFd> open_own_file(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::filesystem::path above = dir.has_parent_path() ? dir.parent_path() : ".";
  std::error_code ec;
  std::filesystem::create_directories(above, ec);
  if (ec) return std::unexpected(CoreError::from_error_code(ec));
  auto base = platform::DirHandle::open(above);
  if (!base) return std::unexpected(CoreError(std::move(base).error()));
  const std::string dir_name = dir.filename().string();
  auto own = base->open_child(dir_name);
  if (!own && own.error().os_code() == ENOENT) {
    if (auto made = base->make_child(dir_name); !made && made.error().os_code() != EEXIST) {
      return std::unexpected(CoreError(std::move(made).error()));
    }
    own = base->open_child(dir_name);
  }
  if (!own && platform::is_symlink_error(own.error())) return std::unexpected(planted_link(dir));
  if (!own) return std::unexpected(CoreError(std::move(own).error()));
  auto file = own->open_for_append(path.filename().string());
  if (!file && platform::is_symlink_error(file.error())) {
    return std::unexpected(planted_link(path));
  }
  if (!file) return std::unexpected(CoreError(std::move(file).error()));
  return std::move(*file);
}

}  // namespace

Result<std::shared_ptr<Transcript>> Transcript::open(const std::filesystem::path& path,
                                                     std::uint64_t limit_bytes) {
  auto file = open_own_file(path);
  if (!file) return std::unexpected(std::move(file).error());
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
