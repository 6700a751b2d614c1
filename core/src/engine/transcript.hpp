// The transcript of one engine's dialogue: every line sent to it and read from it, with the
// local time of day, appended to a text file that several processes of the engine may share.
//
// A file holds at most a fixed number of bytes of entries: an engine that talks without end must
// not fill the disk. The entry that would pass the limit is replaced by a note saying so, and
// nothing more is written to that file, by this process or by a later one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "error.hpp"
#include "platform/fd.hpp"

namespace vantorelle {

// Which way a transcript line went.
enum class TranscriptDirection { Sent, Stdout, Stderr };

// The most bytes of entries one transcript file takes.
inline constexpr std::uint64_t kTranscriptLimitBytes = std::uint64_t{64} << 20;

class Transcript {
 public:
  // Creates the missing parent directories and opens `path` for appending. What the file already
  // holds counts towards `limit_bytes`. The file and its directory are the run's own: a symbolic
  // link at either is refused, never followed.
  static Result<std::shared_ptr<Transcript>> open(
      const std::filesystem::path& path, std::uint64_t limit_bytes = kTranscriptLimitBytes);

  // The entry that starts the dialogue of one started process of command `cmd`.
  void write_header(std::string_view cmd);
  void write_line(TranscriptDirection direction, std::string_view text);
  // An entry of our own about the dialogue, "{time} -- {text}", such as a cut line.
  void write_note(std::string_view text);

 private:
  Transcript(platform::UniqueFd fd, std::uint64_t size, std::uint64_t limit)
      : fd_(std::move(fd)), size_(size), limit_(limit), cut_(size >= limit) {}
  // Write failures are ignored: the dialogue must go on without its record.
  void write_entry(const std::string& entry);
  void write_timed(std::string_view marker, std::string_view text);
  void append_locked(std::string_view entry);

  std::mutex mutex_;
  platform::UniqueFd fd_;
  std::uint64_t size_;  // bytes in the file as far as this writer knows
  const std::uint64_t limit_;
  bool cut_;  // the limit was reached: nothing more is written
};

// The local time of day as "%H:%M:%S" with milliseconds, for example "14:03:07.125".
std::string format_transcript_time();

}  // namespace vantorelle
