// The outcome of an engine's own command-line benchmark, as the compliance report carries it.
//
// JSON form: "arguments", "exit_code", "timed_out", "elapsed_ms", "nodes", "nps", "stdout_tail",
// "stderr_tail" in this order; an absent exit code, node count or speed is null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json_writer.hpp"

namespace vantorelle {

struct BenchmarkResult {
  std::vector<std::string> arguments{};  // the benchmark's own, without the engine's
  // Absent when the program could not start, was stopped at its deadline, ended by a signal or
  // could not be watched.
  std::optional<int32_t> exit_code{};
  bool timed_out = false;
  uint64_t elapsed_ms = 0;  // start to the end of output collection
  std::optional<uint64_t> nodes{};
  std::optional<uint64_t> nps{};
  std::string stdout_tail{};  // the last 64 KiB, decoded lossily
  std::string stderr_tail{};
  friend bool operator==(const BenchmarkResult&, const BenchmarkResult&) = default;
};

void write_benchmark_result_json(json::Writer& w, const BenchmarkResult& result);

}  // namespace vantorelle
