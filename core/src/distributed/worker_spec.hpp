// The TOML file that describes one worker command of `dispatch`: a label, the program, its
// arguments and working directory, and how often a failed exchange with it is tried again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chained_failure.hpp"

namespace vantorelle {

struct WorkerSpec {
  std::string name;
  std::string cmd;
  std::vector<std::string> args{};
  std::optional<std::filesystem::path> dir{};
  uint32_t retries = 1;
  uint64_t retry_delay_ms = 250;
  // The longest one attempt may take, from launch to exit; the worker's process group is killed
  // when it passes. Absent: no limit, since a shard of a long match may rightly run for days.
  std::optional<uint64_t> timeout_seconds{};
};

// The worker spec, or the TOML reader's rendered message (with the line and column of the fault).
// A bad `cmd` or `dir` is not judged here (it shows up as a launch failure); refused are a
// `timeout_seconds` of 0, `retries` pauses of `retry_delay_ms` that add up to more than a day, and
// more than 1000 `retries`.
std::expected<WorkerSpec, std::string> parse_worker_spec(std::string_view text);

// The worker spec in the file at `path`; failures under "reading {}" or "parsing {}" with the path.
std::expected<WorkerSpec, ChainedError> load_worker_spec_file(const std::filesystem::path& path);

}  // namespace vantorelle
