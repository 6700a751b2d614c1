// The transcript of one engine's dialogue: every line sent to it and read from it, with the
// local time of day, appended to a text file that several processes of the engine may share.
#pragma once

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

class Transcript {
 public:
  // Creates the missing parent directories and opens `path` for appending.
  static Result<std::shared_ptr<Transcript>> open(const std::filesystem::path& path);

  // The entry that starts the dialogue of one started process of command `cmd`.
  void write_header(std::string_view cmd);
  void write_line(TranscriptDirection direction, std::string_view text);
  // An entry of our own about the dialogue, "{time} -- {text}", such as a cut line.
  void write_note(std::string_view text);

 private:
  explicit Transcript(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  // Write failures are ignored: the dialogue must go on without its record.
  void write_entry(const std::string& entry);
  void write_timed(std::string_view marker, std::string_view text);

  std::mutex mutex_;
  platform::UniqueFd fd_;
};

// The local time of day as "%H:%M:%S" with milliseconds, for example "14:03:07.125".
std::string format_transcript_time();

}  // namespace vantorelle
