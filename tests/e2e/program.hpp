// Running the built program from the end-to-end tests, and reading what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/run_captured.hpp"

namespace vantorelle::e2e {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args` in `dir` (the test's own directory when given); a program that
// cannot be started or outlives `limit` fails the test. `setup`, when given, is shell commands
// (ulimit, trap) run first by a shell that then becomes the program.
inline Outcome run_program(std::vector<std::string> args,
                           std::optional<std::filesystem::path> dir = std::nullopt,
                           std::chrono::seconds limit = std::chrono::seconds(180),
                           const std::string& setup = "") {
  platform::SpawnOptions options;
  options.program = VANTORELLE_BINARY;
  if (!setup.empty()) {
    args.insert(args.begin(), {"-c", setup + "; exec \"$0\" \"$@\"", VANTORELLE_BINARY});
    options.program = "/bin/sh";
  }
  options.args = std::move(args);
  if (dir) options.dir = *dir;
  auto run = platform::run_captured(options, std::chrono::steady_clock::now() + limit);
  EXPECT_TRUE(run && run->status);
  if (!run || !run->status) return {};
  return {run->status->code().value_or(-1), run->out, run->err};
}

// How many times `part` occurs in `text`, overlapping occurrences included.
inline size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An [[engine]] table of the fake engine (`fake_args`, shell words, after its name) that starts
// only `starts` times: every later start exits at once, before its handshake, as an engine that
// cannot be started again once a crash has ended it. `count` keeps the starts made so far.
inline std::string engine_starting_only_toml(const std::string& name, int starts,
                                             const std::filesystem::path& count,
                                             const std::string& fake_args) {
  const std::string script =
      "n=$(cat '" + count.string() + "' 2>/dev/null || echo 0); echo $((n+1)) > '" +
      count.string() + "'; [ $n -lt " + std::to_string(starts) +
      " ] || exit 1; exec '" VANTORELLE_TOOL_FAKE_ENGINE "' --name " + name + " " + fake_args;
  return "[[engine]]\nname = \"" + name + "\"\ncmd = \"/bin/sh\"\nargs = [\"-c\", \"" + script +
         "\"]\nst = 0.05\ntimemargin = 1000\n";
}

// `err` without the lines a busy machine may add to a run's standard error: an engine's digest
// given up when a short run ended before it, a CECP engine's "done=0" wait that outlasted the
// ordinary feature wait. Tests that expect an exact standard error compare this.
inline std::string without_load_lines(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("the digest of its program was given up when the run ended") !=
            std::string::npos ||
        (line.starts_with("note: engine '") &&
         line.find("declared \"done=0\", asking for time") != std::string::npos)) {
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vantorelle::e2e
