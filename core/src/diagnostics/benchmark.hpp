// The compliance test's command-line benchmark: the engine executable started once more as a
// plain program with its arguments and the benchmark's, under a deadline; its exit status decides
// the check "benchmark.command", and the node count and speed are picked out of what it printed.
//
// The program runs in a process group of its own. At the deadline the whole group is killed, and
// once the program has ended its output readers get one more second: a descendant that left the
// group with the pipes open cannot hold the test past that.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "diagnostics/compliance_report.hpp"
#include "platform/fd.hpp"

namespace vantorelle {

// Runs the benchmark when `options.bench_args` holds one, records its check and stores its result
// in `report`; does nothing otherwise. `command` and `dir` are the engine's as launched.
void run_command_benchmark(ComplianceReport& report, const ComplianceOptions& options,
                           const std::string& command,
                           const std::optional<std::filesystem::path>& dir);

// Reads `pipe` to its end (a read error counts as the end) or until `cancel_fd` fires, keeping
// the last 64 KiB; returns them decoded as UTF-8, invalid sequences replaced by U+FFFD.
std::string read_pipe_tail(platform::UniqueFd pipe, int cancel_fd);

}  // namespace vantorelle
