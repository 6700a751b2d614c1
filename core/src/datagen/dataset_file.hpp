// Writing a dataset and its manifest as new files, never in place of anything that exists, and
// the line files the positions pass through on the way: written as they arrive and read back in
// order, so that a request for billions of positions never holds them in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/io_result.hpp"
#include "platform/line_writer.hpp"

namespace vantorelle {

// The lines go in through platform::LineWriter.
using platform::LineWriter;

// Calls `line` with each line of the file at `path`, without its line feed, in order; a last
// line without one counts too. Stops at the first failure of either. The file is one the program
// wrote itself: a link at `path` is refused by the open (platform::is_symlink_error()), never
// followed, and so is anything else but a regular file.
platform::IoResult<void> for_each_line(
    const std::filesystem::path& path,
    const std::function<platform::IoResult<void>(std::string_view)>& line);

// Moves the finished dataset at `temporary` to `output` unless something exists there
// (AlreadyExists), durably; the temporary file then stays, so a finished dataset is never lost to
// a late clash.
platform::IoResult<void> publish_dataset(const std::filesystem::path& temporary,
                                         const std::filesystem::path& output);

// Creates `path` as a new file holding `text`, durably, so that what is published after it can
// rely on it; AlreadyExists when something is there.
platform::IoResult<void> write_new_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vantorelle
