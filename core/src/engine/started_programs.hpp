// The programs an engine's start ran, read from its processes once its handshake is over: the
// executable of each process of the engine (the one its command started and every process
// descended from it, see platform/process_tree.hpp), and for a known interpreter the script it
// runs. So whatever starts the engine (env, stdbuf, nice, a shell script with or without exec, a
// relay), what is recorded is what runs.
//
// Each file is held open from the moment it is found: its digest, taken later, reads the file
// that ran even when a new build was renamed over its path meanwhile. An executable is opened
// through /proc/PID/exe, so it is exactly what the process started from; a script is opened by
// the name its interpreter was given, so one replaced between its interpreter's start and the
// look counts as the new one. Where the processes cannot be read, the command tells: the file
// its launch starts, as it is now.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "platform/fd.hpp"
#include "platform/file_stamp.hpp"

namespace vantorelle {

// One program file an engine ran.
struct ProgramFile {
  std::string path;  // where it was when it was found
  platform::FileStamp stamp;
  std::shared_ptr<const platform::UniqueFd> file;  // open on the very file
};

struct StartedPrograms {
  // Each file once (by device and inode), in the order found.
  std::vector<ProgramFile> files;
  // The first known interpreter among the processes, shells left out: its own work is in the
  // engine's.
  std::optional<std::string> interpreter;
  // Read from the engine's processes; otherwise the files are the command's.
  bool observed = false;
  // Some of what runs is in no file found: an interpreter given code on its command line or a
  // module by name, or a process that could not be read.
  bool untold = false;
};

// The file a launch of the profile's command starts (engine_program, then the PATH search of the
// process layer), as it is now, opened; nothing when it cannot be found or opened.
std::optional<ProgramFile> command_program_file(const EngineProfile& profile);

// What the engine started with `profile`, whose first process is `pid`, runs now; with no
// process to read, the command's file.
StartedPrograms started_programs(const EngineProfile& profile, std::optional<pid_t> pid);

}  // namespace vantorelle
