// Creating, moving and copying files without replacing what another process put in the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

// A new file for writing (`mode` less the umask); fails with AlreadyExists when any entry of that
// name exists, a dangling link included.
IoResult<UniqueFd> create_new_file(const std::filesystem::path& path, unsigned mode = 0644);

// A new directory; fails with AlreadyExists when any entry of that name exists.
IoResult<void> create_new_directory(const std::filesystem::path& path);

// Moves `from` to `to` only while nothing exists at `to` (AlreadyExists otherwise), then syncs
// the directory that holds `to`. Works for files and directories.
IoResult<void> rename_no_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// Calls `piece` with each piece of the open file's data from its current position to its end, in
// order, through one reused buffer of `buffer.size()` bytes; stops at the first failure of either.
IoResult<void> read_pieces(int fd, std::span<char> buffer,
                           const std::function<IoResult<void>(std::span<const char>)>& piece);

// Copies all the data of `in` (from its current position) to the end of `out`.
IoResult<std::uint64_t> copy_file_data(int in, int out);

}  // namespace vantorelle::platform
