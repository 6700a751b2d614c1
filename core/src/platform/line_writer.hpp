// A new file written line by line through one fixed buffer: how lines that arrive one at a time
// (an engine's generated positions, a dataset) reach a file without a write per line and without
// being held in memory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

class LineWriter {
 public:
  // Fails with AlreadyExists when anything exists at `path`.
  static IoResult<LineWriter> create(const std::filesystem::path& path);

  // Writes `line` and a line feed.
  IoResult<void> write_line(std::string_view line);
  // Writes what the buffer holds and syncs the file's data; the file stays open.
  IoResult<void> finish();

 private:
  explicit LineWriter(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  std::string buffer_;
};

}  // namespace vantorelle::platform
