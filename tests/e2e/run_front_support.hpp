// Running the built program for the tests of the run front end: to its end with its output kept,
// or in the background with its output in files, so that a test can signal or kill it mid-run.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../core/platform/process_table.hpp"
#include "events/events.hpp"
#include "platform/process.hpp"
#include "program.hpp"

namespace vantorelle::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using e2e::Outcome;
using e2e::slurp;

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int status_of(const platform::ExitStatus& status) {
  return status.code() ? *status.code() : 128 + status.signal().value_or(0);
}

// The fake engine as an `engine` entry; `marker` goes into its name so that a test can find its
// processes in /proc.
inline std::string fake_engine_toml(const std::string& name, const std::string& extra_args) {
  return "[[engine]]\nname = \"" + name +
         "\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE "\"\nargs = [\"--name\", \"" + name + "\"" +
         extra_args + "]\nst = 5\ntimemargin = 1000\n";
}

// The processes whose command line holds `marker`.
inline std::vector<pid_t> processes_with(const std::string& marker) {
  std::vector<pid_t> found;
  for (const auto& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = slurp("/proc/" + name + "/cmdline");
    pid_t pid = std::stoi(name);
    if (cmdline.find(marker) != std::string::npos && pid != ::getpid() && process_alive(pid)) {
      found.push_back(pid);
    }
  }
  return found;
}

// The number of events of each "type" in an events.jsonl text, and the game numbers of game_ended
// records that were not voided.
struct LogCounts {
  std::map<std::string, int> types;
  std::map<uint64_t, int> finished_games;
};

inline LogCounts count_log(const std::string& text) {
  LogCounts counts;
  for (const std::string& line : lines_of(text)) {
    auto event = decode_logged_event(line);
    if (!event) continue;
    counts.types[std::string(event_type_tag(event->event.index()))]++;
    if (const auto* ended = std::get_if<GameEnded>(&event->event)) {
      if (ended->result.reason != Termination::Voided) counts.finished_games[ended->game]++;
    }
  }
  return counts;
}

class RunFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantorelle-front-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write_file(const fs::path& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Runs the program in the test's directory to its end.
  Outcome run(std::vector<std::string> args) {
    return e2e::run_program(std::move(args), dir_, 180s);
  }

  // Starts the program in the background, leading a process group of its own, with its standard
  // output and error in out.txt and err.txt of the test's directory (or where `redirect`, shell
  // redirections run in that directory, puts them).
  // `launcher`, when given, is the program and arguments the program is started through.
  platform::ChildProcess start(std::vector<std::string> args,
                               const std::string& redirect = ">out.txt 2>err.txt",
                               std::vector<std::string> launcher = {}) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "exec \"$0\" \"$@\" " + redirect};
    launcher.push_back(VANTORELLE_BINARY);
    options.args.insert(options.args.end(), launcher.begin(), launcher.end());
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.dir = dir_;
    options.stdin_mode = platform::Stdio::Null;
    options.stdout_mode = platform::Stdio::Null;
    options.stderr_mode = platform::Stdio::Null;
    auto child = platform::ChildProcess::spawn(options);
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
  }

  Outcome finish(platform::ChildProcess& child) {
    auto status = child.wait_for(180s);
    EXPECT_TRUE(status && *status) << "the program did not end";
    if (!status || !*status) {
      (void)child.kill_tree();
      return {};
    }
    return {status_of(**status), slurp(dir_ / "out.txt"), slurp(dir_ / "err.txt")};
  }

  // Waits (generously) until the log of `out` holds `count` records of `type`.
  bool log_reaches(const fs::path& out, const std::string& type, int count) {
    return eventually(
        [&] { return count_log(slurp(dir_ / out / "events.jsonl")).types[type] >= count; }, 120s);
  }

  // Runs `args` until the log holds a game's start, stops it with `stop_signal` and, once it
  // says it is stopping, creates `gate` (where gated engines wait): the outcome of the paused run.
  Outcome pause_at_first_game(std::vector<std::string> args, int stop_signal,
                              const fs::path& gate) {
    auto child = start(std::move(args));
    EXPECT_TRUE(log_reaches("vantorelle-out", "game_started", 1));
    EXPECT_EQ(::kill(child.pid(), stop_signal), 0);
    EXPECT_TRUE(eventually(
        [&] { return slurp(dir_ / "err.txt").find("stopping") != std::string::npos; }, 60s));
    write_file(gate, "");
    return finish(child);
  }

  fs::path dir_;
};

// The same for tests that take long: a suite whose name starts with "Slow" is left out of the
// quick set.
class SlowRunFrontTest : public RunFrontTest {};

}  // namespace vantorelle::testing
