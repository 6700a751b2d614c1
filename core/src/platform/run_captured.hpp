// Running a program to its end and keeping everything it printed: for outside tools that answer
// on their standard output and then exit, and for programs that take one request on their
// standard input before they answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/io_result.hpp"
#include "platform/process.hpp"

namespace vantorelle::platform {

struct CapturedRun {
  // Nothing when the deadline passed first; the program's process group was killed then.
  std::optional<ExitStatus> status;
  std::string out;
  std::string err;
  // The standard output was longer than what is kept of it: `out` holds only its end.
  bool out_cut = false;
  // The input could not be written whole (the program closed its standard input early). The
  // program was then given two more seconds, within the deadline, to end and say why.
  std::optional<IoError> input_error;
};

// Starts `options` with an empty standard input and both output streams piped (whatever
// `options` says about the streams), collects both outputs until they end and waits for the
// exit, all before `deadline`. Once the program has exited, its outputs are read only a short
// while longer: a descendant that escaped its process group and keeps the pipes open is not
// waited for. Fails only when the program cannot be started or watched.
IoResult<CapturedRun> run_captured(const SpawnOptions& options,
                                   ChildProcess::Clock::time_point deadline);

// For a `child` started with all three streams piped: writes `input` to its standard input and
// closes it, while collecting both outputs until they end, and waits for the exit, all before
// `deadline`. The three pipes are served by one loop, so a child that writes a lot before it has
// read all of its input blocks neither itself nor us. Of each output only the last `keep_bytes`
// are kept, so a child that floods them costs no more memory than that. Fails only when the
// child cannot be watched.
//
// Once `stop` is requested the child's process group is signalled as ChildProcess::signal_stop
// says, on the thread that requests it, before request_stop returns (unless the child has already
// ended its outputs or exited); the capture then goes on as before, until the child ends or the
// deadline passes.
IoResult<CapturedRun> capture_child(ChildProcess& child, std::string_view input,
                                    ChildProcess::Clock::time_point deadline,
                                    size_t keep_bytes = SIZE_MAX, std::stop_token stop = {});

}  // namespace vantorelle::platform
