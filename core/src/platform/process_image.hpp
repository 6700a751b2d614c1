// What a running process executes, as /proc shows it: how a run tells which programs an engine's
// processes run, whatever command started them.
//
// /proc/PID/exe opens the very file the process started from, even after its path was renamed
// over or removed: what is read through it is what runs. The arguments are those the process was
// started with, as far as it has not written over them since. Reading another process's files
// needs the right to trace it: a process of this user that did not forbid it, or any as root.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.hpp"
#include "platform/io_result.hpp"

namespace vantorelle::platform {

struct ProcessImage {
  UniqueFd executable;                    // opened for reading
  std::filesystem::path executable_path;  // where it was, " (deleted)" added once removed
  std::vector<std::string> arguments;     // its own name first
  std::filesystem::path working_directory;
  // The pipe its standard input reads (see pipe_id); nothing when that is no pipe.
  std::optional<std::uint64_t> input_pipe;
};

// The image of process `pid`; an error once it has ended, or when it may not be looked into.
IoResult<ProcessImage> process_image(pid_t pid);

// What tells one pipe from every other while it is open: the inode both of its ends share. Nothing
// when `fd` is no pipe.
std::optional<std::uint64_t> pipe_id(int fd);

// The pipes process `pid` has open, at either end, by pipe_id; none once it has ended.
std::vector<std::uint64_t> process_pipes(pid_t pid);

// The regular file `path` names for process `pid` (a relative path from its working directory),
// opened for reading; a FIFO or a device is refused (InvalidInput), never waited on.
IoResult<UniqueFd> open_process_file(pid_t pid, const std::filesystem::path& path);

}  // namespace vantorelle::platform
