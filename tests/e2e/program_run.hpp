// Running the built program in a test's directory and keeping what it printed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/run_captured.hpp"

namespace vantorelle::testing {

struct ProgramOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The program with `args` in `dir`; a run that outlasts two minutes fails the test.
inline ProgramOutcome run_program(const std::filesystem::path& dir, std::vector<std::string> args) {
  platform::SpawnOptions options;
  options.program = VANTORELLE_BINARY;
  options.args = std::move(args);
  options.dir = dir;
  auto run =
      platform::run_captured(options, std::chrono::steady_clock::now() + std::chrono::minutes(2));
  EXPECT_TRUE(run && run->status) << "the program did not end in time";
  if (!run || !run->status) return {};
  return {run->status->code().value_or(-1), run->out, run->err};
}

}  // namespace vantorelle::testing
