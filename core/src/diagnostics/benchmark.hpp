// The compliance test's command-line benchmark: the engine executable started once more as a
// plain program with its arguments and the benchmark's, under a deadline; its exit status decides
// the check "benchmark.command", and the node count and speed are picked out of what it printed.
//
// The program runs in a process group of its own, watched by platform::capture_child: at the
// deadline the whole group is killed, and a descendant that left the group with the pipes open
// cannot hold the test long past the program's end. The last 64 KiB of each output are kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "diagnostics/compliance_report.hpp"

namespace vantorelle {

// Runs the benchmark when `options.bench_args` holds one, records its check and stores its result
// in `report`; does nothing otherwise. `command` and `dir` are the engine's as launched.
void run_command_benchmark(ComplianceReport& report, const ComplianceOptions& options,
                           const std::string& command,
                           const std::optional<std::filesystem::path>& dir);

}  // namespace vantorelle
