// Writing a dataset and its manifest as new files, never in place of anything that exists, and
// the line files the positions pass through on the way: written as they arrive and read back in
// order, so that a request for billions of positions never holds them in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle {

// A new file written line by line through one fixed buffer.
class LineWriter {
 public:
  // Fails with AlreadyExists when anything exists at `path`.
  static platform::IoResult<LineWriter> create(const std::filesystem::path& path);

  // Writes `line` and a line feed.
  platform::IoResult<void> write_line(std::string_view line);
  // Writes what the buffer holds and syncs the file's data; the file stays open.
  platform::IoResult<void> finish();

 private:
  explicit LineWriter(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::UniqueFd fd_;
  std::string buffer_;
};

// Calls `line` with each line of the file at `path`, without its line feed, in order; a last
// line without one counts too. Stops at the first failure of either.
platform::IoResult<void> for_each_line(
    const std::filesystem::path& path,
    const std::function<platform::IoResult<void>(std::string_view)>& line);

// Moves the finished dataset at `temporary` to `output` unless something exists there
// (AlreadyExists); the temporary file then stays, so a finished dataset is never lost to a late
// clash.
platform::IoResult<void> publish_dataset(const std::filesystem::path& temporary,
                                         const std::filesystem::path& output);

// Creates `path` as a new file holding `text`; AlreadyExists when something is there.
platform::IoResult<void> write_new_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vantorelle
