// The built program killed with SIGKILL: what its engines started dies with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../core/gittest/scratch_repo.hpp"
#include "../core/platform/process_table.hpp"
#include "../core/platform/temp_dir.hpp"
#include "platform/process.hpp"
#include "program.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The children of `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& name : testing::list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto fields = testing::stat_fields("/proc/" + name + "/stat");
    if (fields && fields->size() > 1 && (*fields)[1] == std::to_string(pid)) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// The program probing the engine script `wrapper` (made executable here).
platform::IoResult<platform::ChildProcess> probe_script(const fs::path& wrapper) {
  fs::permissions(wrapper, fs::perms::owner_all);
  platform::SpawnOptions options;
  options.program = VANTORELLE_BINARY;
  options.args = {"probe", "--proto", "uci", wrapper.string()};
  options.stdin_mode = options.stdout_mode = options.stderr_mode = platform::Stdio::Null;
  return platform::ChildProcess::spawn(options);
}

// The process id the engine script wrote to `file`, once it is there.
pid_t written_pid(const fs::path& file) {
  pid_t pid = 0;
  bool written = testing::eventually(
      [&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid) && pid > 0;
      },
      std::chrono::seconds(30));
  return written ? pid : 0;
}

TEST(ChildGuard, WhatAnEngineStartedDiesWithAKilledManager) {
  testing::TempDir dir;
  // A wrapper script, as engines written in Java or Python are often started: its own child
  // is the process the kernel's death signal does not reach.
  auto pid_file = dir.path() / "grandchild.pid";
  auto wrapper = dir.path() / "engine.sh";
  {
    std::ofstream out(wrapper);
    out << "#!/bin/sh\nsleep 600 &\necho $! > '" << pid_file.string() << "'\nexec '"
        << VANTORELLE_TOOL_FAKE_ENGINE << "' --no-uciok\n";
  }
  auto manager = probe_script(wrapper);
  ASSERT_TRUE(manager) << manager.error().display();

  pid_t grandchild = written_pid(pid_file);
  ASSERT_GT(grandchild, 0);
  ASSERT_TRUE(testing::process_alive(grandchild));
  auto manager_children = children_of(manager->pid());
  ASSERT_FALSE(manager_children.empty());

  ::kill(manager->pid(), SIGKILL);
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(grandchild); }, 60s));
  // The guard itself ends once it has done its work.
  EXPECT_TRUE(testing::eventually(
      [&] {
        return std::none_of(manager_children.begin(), manager_children.end(),
                            [](pid_t pid) { return testing::process_alive(pid); });
      },
      30s));
  if (testing::process_alive(grandchild)) ::kill(grandchild, SIGKILL);
}

// A descendant that leaves its engine's process group (setsid), beside its running parent or
// orphaned by a daemon's double fork, ends when the program ends and when it is killed.
TEST(ChildGuard, DescendantsThatLeftTheirGroupDoNotOutliveTheProgram) {
  struct Case {
    const char* what;
    bool orphaned;
    bool kill_manager;
  };
  const Case cases[] = {
      {"beside its engine, at the end", false, false},
      {"orphaned, at the end", true, false},
      {"beside its engine, manager killed", false, true},
      {"orphaned, manager killed", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    auto pid_file = dir.path() / "daemon.pid";
    auto wrapper = dir.path() / "engine.sh";
    {
      std::string daemon =
          "setsid sh -c 'echo $$ > \"" + pid_file.string() + "\"; exec sleep 600' &";
      if (c.orphaned) daemon = "( " + daemon + " )";
      std::ofstream out(wrapper);
      out << "#!/bin/sh\n"
          << daemon << "\nwhile [ ! -s '" << pid_file.string() << "' ]; do sleep 0.01; done\nexec '"
          << VANTORELLE_TOOL_FAKE_ENGINE << "'" << (c.kill_manager ? " --no-uciok" : "") << "\n";
    }
    auto manager = probe_script(wrapper);
    ASSERT_TRUE(manager) << manager.error().display();

    pid_t daemon = written_pid(pid_file);
    ASSERT_GT(daemon, 0);
    if (c.kill_manager) {
      ::kill(manager->pid(), SIGKILL);
    } else {
      auto ended = manager->wait_for(60s);
      ASSERT_TRUE(ended && *ended);
      EXPECT_TRUE((*ended)->success());
    }
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(daemon); }, 60s));
    if (testing::process_alive(daemon)) ::kill(daemon, SIGKILL);
  }
}

// A run of this program started under another (a worker started by dispatch, a run started by
// an engine's script) carries the outer run's mark on to its own engines: killing the outer
// program ends them, even what left its group and the inner guard could no longer reach.
class NestedRuns : public ::testing::Test {
 protected:
  // An engine script that starts a process in a session of its own, which appends its id to
  // daemons.pid, and then hangs in the handshake.
  fs::path engine_script(const std::string& name) {
    auto script = dir_.path() / name;
    std::ofstream out(script);
    out << "#!/bin/sh\nsetsid sh -c 'echo $$ >> \"" << pid_file().string()
        << "\"; exec sleep 600' &\nexec '" << VANTORELLE_TOOL_FAKE_ENGINE << "' --no-uciok\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  fs::path pid_file() const { return dir_.path() / "daemons.pid"; }

  platform::IoResult<platform::ChildProcess> start_program(std::vector<std::string> args) {
    platform::SpawnOptions options;
    options.program = VANTORELLE_BINARY;
    options.args = std::move(args);
    options.dir = dir_.path();
    options.stdin_mode = options.stdout_mode = options.stderr_mode = platform::Stdio::Null;
    return platform::ChildProcess::spawn(options);
  }

  // Once `count` processes wrote their ids, kills `outer` (or does `kill`) and expects them all
  // to end.
  void kill_and_expect_no_survivor(platform::ChildProcess& outer, std::size_t count,
                                   const std::function<void()>& kill = {}) {
    std::vector<pid_t> daemons;
    ASSERT_TRUE(testing::eventually(
        [&] {
          daemons.clear();
          std::ifstream in(pid_file());
          for (pid_t pid = 0; in >> pid;) daemons.push_back(pid);
          return daemons.size() >= count;
        },
        std::chrono::seconds(60)));
    if (kill) {
      kill();
    } else {
      ::kill(outer.pid(), SIGKILL);
    }
    for (pid_t daemon : daemons) {
      EXPECT_TRUE(testing::eventually([&] { return !testing::process_alive(daemon); }, 60s))
          << "process " << daemon << " survived";
      if (testing::process_alive(daemon)) ::kill(daemon, SIGKILL);
    }
  }

  testing::TempDir dir_;
};

TEST_F(NestedRuns, KillingTheDispatcherEndsTheEnginesOfItsLocalWorkers) {
  auto engine = engine_script("engine.sh");
  std::ofstream(dir_.path() / "match.toml")
      << "games = 4\n[each]\nst = 1\n[[engine]]\nname = \"Alpha\"\ncmd = \"" << engine.string()
      << "\"\n[[engine]]\nname = \"Beta\"\ncmd = \"" << engine.string() << "\"\n";
  std::ofstream(dir_.path() / "worker.toml")
      << "name = \"local\"\ncmd = \"" << VANTORELLE_BINARY
      << "\"\nargs = [\"worker\", \"--root\", \"" << (dir_.path() / "jobs").string()
      << "\"]\nretries = 0\n";
  auto dispatcher = start_program(
      {"dispatch", "match.toml", "--worker-spec", "worker.toml", "--worker-spec", "worker.toml"});
  ASSERT_TRUE(dispatcher) << dispatcher.error().display();
  // Two workers, each starting its first engine.
  kill_and_expect_no_survivor(*dispatcher, 2);
}

TEST_F(NestedRuns, KillingARunEndsARunStartedInsideItsEngine) {
  auto inner_engine = engine_script("inner.sh");
  auto outer_engine = dir_.path() / "outer.sh";
  {
    std::ofstream out(outer_engine);
    out << "#!/bin/sh\nexec '" << VANTORELLE_BINARY << "' probe --proto uci '"
        << inner_engine.string() << "'\n";
  }
  fs::permissions(outer_engine, fs::perms::owner_all);
  auto outer = start_program({"probe", "--proto", "uci", outer_engine.string()});
  ASSERT_TRUE(outer) << outer.error().display();
  kill_and_expect_no_survivor(*outer, 1);
}

// The name a process goes by in /proc/PID/comm, which `pkill` and `pgrep` match without -f.
std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// `pkill -9 vantorelle` kills at once every process whose name holds "vantorelle": the program,
// not its guard, which then ends what the program's engine left outside its group. Matched here
// as pkill matches, among the program and its children only.
TEST_F(NestedRuns, PkillByTheProgramsNameLeavesTheGuardToEndWhatLeftItsGroup) {
  auto engine = engine_script("engine.sh");
  auto prober = start_program({"probe", "--proto", "uci", engine.string()});
  ASSERT_TRUE(prober) << prober.error().display();
  kill_and_expect_no_survivor(*prober, 1, [&] {
    std::vector<pid_t> named;
    std::vector<pid_t> processes = children_of(prober->pid());
    ASSERT_GE(processes.size(), 2u);  // the guard and the engine
    processes.push_back(prober->pid());
    for (pid_t pid : processes) {
      if (process_name(pid).find("vantorelle") != std::string::npos) named.push_back(pid);
    }
    EXPECT_EQ(named, std::vector<pid_t>{prober->pid()});
    for (pid_t pid : named) ::kill(pid, SIGKILL);
  });
}

// The mark by which the guard finds what left its group cannot be cleared by a configuration:
// an engine's `env` that names it is refused before anything starts, and the environment of a
// git-test build, which is not refused, is set under the mark, not over it.
class GuardMark : public NestedRuns {};

TEST_F(GuardMark, AnEngineEnvironmentThatClearsItIsRefused) {
  auto engine = engine_script("engine.sh");
  std::ofstream(dir_.path() / "match.toml")
      << "games = 2\n[each]\nst = 1\n[[engine]]\nname = \"Alpha\"\ncmd = \"" << engine.string()
      << "\"\nenv = { VANTORELLE_GUARD = \"\" }\n[[engine]]\nname = \"Beta\"\ncmd = \""
      << engine.string() << "\"\n";
  for (const char* command : {"validate", "run"}) {
    SCOPED_TRACE(command);
    e2e::Outcome refused = e2e::run_program({command, "match.toml"}, dir_.path());
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(
        (refused.out + refused.err).find("engine 'Alpha': `env` must not set VANTORELLE_GUARD"),
        std::string::npos)
        << refused.out << refused.err;
  }
  EXPECT_FALSE(fs::exists(pid_file()));
}

TEST_F(GuardMark, ABuildEnvironmentThatClearsItDoesNotLetTheBuildEscape) {
  testing::ScratchRepo repo("guard-mark");
  // A build that starts a process in a session of its own, then hangs.
  testing::write_text(repo.root / "build.toml",
                      "cmd = \"/bin/sh\"\nargs = [\"-c\", \"setsid sh -c 'echo $$ >> \\\"" +
                          pid_file().string() +
                          "\\\"; exec sleep 600' & exec sleep 600\"]\nartifact = \"engine\"\n"
                          "env = { VANTORELLE_GUARD = \"\" }\n");
  testing::write_text(repo.root / "template.toml",
                      "[[engine]]\nname = \"Baseline\"\ncmd = \"x\"\nst = 1\n"
                      "[[engine]]\nname = \"Candidate\"\ncmd = \"x\"\nst = 1\n");
  const auto at = [&](const char* name) { return (repo.root / name).string(); };
  auto tester = start_program({"git-test", at("template.toml"), "--repo", at("engine"),
                               "--baseline", "v1", "--candidate", "main", "--build-spec",
                               at("build.toml"), "--cache", at("cache"), "--output", at("out")});
  ASSERT_TRUE(tester) << tester.error().display();
  kill_and_expect_no_survivor(*tester, 1);
}

}  // namespace
}  // namespace vantorelle
