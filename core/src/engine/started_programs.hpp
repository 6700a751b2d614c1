// The programs an engine's start ran, read from its processes once its handshake is over: what
// is the engine, not whatever passes by it. That is the file its command names (always: a `#!`
// script, a launcher that exec'd the engine, env or stdbuf in front of it), the executable of each
// process that carries the engine's protocol (one that reads the pipe its input is written to, or
// a pipe such a process holds, as a relay's engine does), and for a known interpreter among them
// the script it runs and the files of the script's language under the script's folder (its
// modules), within kSourceBound. A helper beside the engine (a watchdog loop, `sleep &`, a logger)
// reads no protocol and is no part of it, so it does not make one start differ from another. So
// whatever starts the engine (env, stdbuf, nice, a shell script with or without exec, a relay),
// what is recorded is what runs.
//
// Each executable and script is held open from the moment it is found: its digest, taken later,
// reads the file that ran even when a new build was renamed over its path meanwhile. An
// executable is opened through /proc/PID/exe, so it is exactly what the process started from; a
// script is opened by the name its interpreter was given, so one replaced between its
// interpreter's start and the look counts as the new one. A module beside a script is only
// stamped, and read by its name when digested. Where the processes cannot be read, the command
// tells: the file its launch starts, as it is now.
//
// What is not seen: a program the engine execs after its handshake (a launcher that answers the
// handshake itself) is recorded as the launcher, and modules outside the script's folder (those
// installed for the interpreter, or beyond the bound) are not covered.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "platform/fd.hpp"
#include "platform/file_stamp.hpp"
#include "platform/process_tree.hpp"
#include "platform/source_files.hpp"

namespace vantorelle {

// One program file an engine ran.
struct ProgramFile {
  std::string path;  // where it was when it was found
  platform::FileStamp stamp;
  // Open on the very file; none for a module beside a script, read by its path.
  std::shared_ptr<const platform::UniqueFd> file;
};

// How far the folder of an interpreted engine's script is looked through for its modules: a few
// hundred files of its language among a few thousand entries. Past it the script alone is
// covered, and the identity says so.
inline constexpr platform::SourceBound kSourceBound{256, 4096};

class EngineProcess;

struct StartedPrograms {
  // Each file once (by device and inode), in the order found.
  std::vector<ProgramFile> files;
  // The files of an interpreted script's language under its folder, beside those in `files`.
  std::vector<ProgramFile> sources;
  // The command's own file: the one `files` holds, or the one a launch would start now where it
  // cannot be told (see command_program_file). The digest the records of older releases hold.
  std::optional<ProgramFile> command;
  // The first known interpreter among the processes, shells left out: its own work is in the
  // engine's.
  std::optional<std::string> interpreter;
  // Read from the engine's processes; otherwise the files are the command's.
  bool observed = false;
  // Some of what runs is in no file found: an interpreter given code on its command line or a
  // module by name, or a process that could not be read.
  bool untold = false;
  // A script's folder held more than kSourceBound: only the script stands for its engine.
  bool script_alone = false;
};

// The file a launch of the profile's command starts (engine_program, then the PATH search of the
// process layer), as it is now, opened; nothing when it cannot be found or opened.
std::optional<ProgramFile> command_program_file(const EngineProfile& profile);

// What the engine started with `profile` as `process` runs now; with no process to read, the
// command's file. `lists` says how the engine's processes are found (platform/process_tree.hpp).
StartedPrograms started_programs(
    const EngineProfile& profile, const EngineProcess* process,
    platform::ChildrenLists lists = platform::kernel_children_lists());

}  // namespace vantorelle
