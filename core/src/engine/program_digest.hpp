// The SHA-256 of the program file an engine's command starts: what a run records of the engine's
// binary, so that two runs can tell an engine rebuilt in place from the same one.
//
// The file is the one the launch starts (engine_program, then the PATH search of the process
// layer); for a script that is the script, not what it runs. Reading a large engine takes a good
// part of a second, and a process that plays many runs (tuning, testing revisions) starts the same
// files again and again, so digests are kept for the life of the process, each taken again when
// its file's stamp (device, inode, size, modification and status-change times) has changed: a
// program copied over another of the same size and dated back is digested anew. Safe to call from
// any thread.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "config/engine_profile.hpp"
#include "platform/file_stamp.hpp"

namespace vantorelle {

// 64 lower-case hexadecimal digits; nothing when the program cannot be found or read, or when a
// stop was requested through `stop` before a digest not kept from before was complete.
std::optional<std::string> engine_program_sha256(const EngineProfile& profile,
                                                 std::stop_token stop = {});

// The stamp of the same file, without reading it: what tells, at an engine's restart, whether its
// program may be another one. Nothing when the program cannot be found.
std::optional<platform::FileStamp> engine_program_stamp(const EngineProfile& profile);

}  // namespace vantorelle
