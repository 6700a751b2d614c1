// Positioned access to regular files: what the event log needs to inspect and repair its tail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

IoResult<UniqueFd> open_for_reading(const std::filesystem::path& path);

// Opened for reading and appending: created (mode 0644 less the umask) when missing, never
// truncated. Every write lands at the end of the file, whatever was read before.
IoResult<UniqueFd> open_for_append(const std::filesystem::path& path);

// The same for a file the program names itself in a directory of its own: a symbolic link at
// `path` is not followed, and fails with ELOOP, so that nothing planted there redirects the writes.
IoResult<UniqueFd> open_own_file_for_append(const std::filesystem::path& path);

// A regular file the program names itself in a directory of its own, opened for reading: a link
// at `path` is not followed (ELOOP, is_symlink_error()), and a FIFO or directory is refused
// (is_not_regular_error()) rather than waited on.
IoResult<UniqueFd> open_own_file_for_reading(const std::filesystem::path& path);

// Creates `path` or truncates the file there, and writes `data` into it.
IoResult<void> write_whole_file(const std::filesystem::path& path, std::string_view data);

// The same for a file the program names itself: a link at `path` is not followed (ELOOP).
IoResult<void> write_own_file(const std::filesystem::path& path, std::string_view data);

IoResult<uint64_t> file_size(int fd);

// Fills `buffer` from `offset`, retrying short reads; fewer bytes only at the end of the file.
IoResult<size_t> read_at(int fd, uint64_t offset, std::span<char> buffer);

IoResult<void> truncate_file(int fd, uint64_t length);

}  // namespace vantorelle::platform
