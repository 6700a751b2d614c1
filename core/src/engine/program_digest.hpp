// The SHA-256 of the programs an engine runs: what a run records of the engine's binary, so that
// two runs can tell an engine rebuilt in place from the same one.
//
// Reading a large engine takes a good part of a second, and a process that plays many runs
// (tuning, testing revisions) starts the same files again and again, so digests are kept for the
// life of the process by the file's stamp (device, inode, size, modification and status-change
// times): a file whose stamp changed is digested anew, even a program copied over another of the
// same size and dated back. Safe to call from any thread.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "engine/started_programs.hpp"

namespace vantorelle {

// The digest of the program file the profile's command starts (engine_program, then the PATH
// search of the process layer), as it is now: for a script that is the script, not what it runs.
// 64 lower-case hexadecimal digits; nothing when the program cannot be found or read, or when a
// stop was requested through `stop` before a digest not kept from before was complete.
std::optional<std::string> engine_program_sha256(const EngineProfile& profile,
                                                 std::stop_token stop = {});

// The digest of a file an engine ran, read through the descriptor held on it (a module beside a
// script: through its path, as it is now); nothing as above.
std::optional<std::string> program_file_sha256(const ProgramFile& file, std::stop_token stop = {});

// One digest for the programs of one engine: a single program's own, so that an engine that runs
// one file is recorded as the file's digest; for several, the digest of their digests, sorted, so
// that the order they were found in does not count. Nothing for none.
std::optional<std::string> combined_sha256(std::vector<std::string> digests);

}  // namespace vantorelle
