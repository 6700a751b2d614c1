// Running a program to its end and keeping everything it printed: for outside tools that answer
// on their standard output and then exit.
#pragma once

#include <optional>
#include <string>

#include "platform/io_result.hpp"
#include "platform/process.hpp"

namespace vantorelle::platform {

struct CapturedRun {
  // Nothing when the deadline passed first; the program's process group was killed then.
  std::optional<ExitStatus> status;
  std::string out;
  std::string err;
};

// Starts `options` with an empty standard input and both output streams piped (whatever
// `options` says about the streams), collects both outputs until they end and waits for the
// exit, all before `deadline`. Fails only when the program cannot be started or watched.
IoResult<CapturedRun> run_captured(const SpawnOptions& options,
                                   ChildProcess::Clock::time_point deadline);

}  // namespace vantorelle::platform
