// What an engine's start ran, read from its processes: the script behind every way of starting
// an interpreter, the interpreter itself found whatever launched it, what runs in no file said so,
// and the very file a process started from, even once another build was renamed over its path.
#include "engine/started_programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "engine/engine_command.hpp"
#include "engine/process.hpp"
#include "engine/program_digest.hpp"
#include "platform/file_digest.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An engine stand-in that says "ready" once it runs, then waits for the end of its input.
constexpr std::string_view kScript = "import sys\nprint('ready', flush=True)\nsys.stdin.read()\n";

void write_executable(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::trunc) << text;
  fs::permissions(path, fs::perms::owner_all);
}

bool has_file(const StartedPrograms& programs, const std::string& name) {
  return std::ranges::any_of(programs.files, [&](const ProgramFile& file) {
    return fs::path(file.path).filename() == name;
  });
}

class StartedProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_executable(dir_.path() / "engine.py", kScript);
    write_executable(dir_.path() / "exec.sh", "#!/bin/sh\nexec /usr/bin/python3 engine.py\n");
    write_executable(dir_.path() / "plain.sh", "#!/bin/sh\n/usr/bin/python3 engine.py\n");
  }

  EngineProfile profile(std::string cmd, std::vector<std::string> args) const {
    EngineProfile p;
    p.name = "E";
    p.cmd = std::move(cmd);
    p.args = std::move(args);
    p.dir = dir_.path();
    return p;
  }

  // Starts the engine and, once it says it runs, reads what it runs.
  StartedPrograms started(const EngineProfile& p) {
    auto process = spawn_engine_process(engine_command(p), std::nullopt);
    EXPECT_TRUE(process) << process.error().display();
    if (!process) return {};
    auto ready = process->read_line(std::chrono::steady_clock::now() + 60s);
    EXPECT_TRUE(ready && ready->text == "ready");
    return started_programs(p, &*process);
  }

  testing::TempDir dir_;
};

// However python3 is launched, python3 is what ran and the script is the engine's program; the
// command's own file (a shell script, env, stdbuf) counts as what chose it, with or without exec.
TEST_F(StartedProgramsTest, AnInterpreterIsFoundWhateverLaunchedIt) {
  struct Case {
    const char* name;
    EngineProfile profile;
    std::vector<std::string> files;  // by file name, beside python's own and the command's
  };
  const std::vector<Case> cases = {
      {"python3", profile("/usr/bin/python3", {"engine.py"}), {"engine.py"}},
      {"env", profile("/usr/bin/env", {"python3", "-u", "engine.py"}), {"engine.py"}},
      {"shell exec", profile("./exec.sh", {}), {"engine.py", "exec.sh"}},
      {"shell", profile("./plain.sh", {}), {"engine.py", "plain.sh"}},
      {"stdbuf",
       profile("/usr/bin/stdbuf", {"-oL", "/usr/bin/python3", "engine.py"}),
       {"engine.py"}},
      {"setsid",
       profile("/bin/sh", {"-c", "setsid /usr/bin/python3 -X dev engine.py; exit"}),
       {"engine.py"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StartedPrograms programs = started(c.profile);
    EXPECT_TRUE(programs.observed);
    EXPECT_FALSE(programs.untold);
    ASSERT_TRUE(programs.interpreter);
    EXPECT_TRUE(programs.interpreter->starts_with("python")) << *programs.interpreter;
    for (const std::string& file : c.files) EXPECT_TRUE(has_file(programs, file)) << file;
    ASSERT_TRUE(programs.command);
    EXPECT_TRUE(has_file(programs, fs::path(programs.command->path).filename()))
        << programs.command->path;
  }
}

// Code given on the command line is in no file: what the engine runs cannot be told.
TEST_F(StartedProgramsTest, CodeInNoFileIsUntold) {
  const StartedPrograms programs =
      started(profile("/usr/bin/python3", {"-c", std::string(kScript)}));
  EXPECT_TRUE(programs.observed);
  EXPECT_TRUE(programs.untold);
  EXPECT_TRUE(programs.interpreter);
}

// A build renamed over the engine's file once it started is not what it runs: the file read is
// the one the process started from, and a compiled engine has no interpreter.
TEST_F(StartedProgramsTest, TheFileReadIsTheOneThatStartedNotTheOneAtItsPathNow) {
  const fs::path engine = dir_.path() / "engine";
  fs::copy_file(VANTORELLE_TOOL_FAKE_ENGINE, engine);
  const auto started_build = platform::sha256_file(engine);
  ASSERT_TRUE(started_build);
  EngineProfile p = profile(engine.string(), {});
  auto process = spawn_engine_process(engine_command(p), std::nullopt);
  ASSERT_TRUE(process) << process.error().display();
  ASSERT_TRUE(process->send_line("uci"));
  for (;;) {
    auto line = process->read_line(std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(line);
    if (line->text == "uciok") break;
  }
  fs::copy_file(VANTORELLE_TOOL_FAKE_ENGINE, dir_.path() / "new");
  std::ofstream(dir_.path() / "new", std::ios::app) << "another build";
  fs::rename(dir_.path() / "new", engine);
  const StartedPrograms programs = started_programs(p, &*process);
  EXPECT_TRUE(programs.observed);
  EXPECT_FALSE(programs.interpreter);
  ASSERT_EQ(programs.files.size(), 1u);
  EXPECT_EQ(program_file_sha256(programs.files[0]), *started_build);
  const auto now_at_path = platform::sha256_file(engine);
  ASSERT_TRUE(now_at_path);
  EXPECT_NE(*now_at_path, *started_build);
}

// Helpers that come and go beside the engine (a watchdog loop, a background sleep) carry none of
// its protocol: every start of it is the same files, the wrapper, python3 and the script.
TEST_F(StartedProgramsTest, HelpersPassingByAreNoPartOfTheEngine) {
  write_executable(dir_.path() / "watched.sh",
                   "#!/bin/sh\n(while :; do sleep 0.01; done) &\nsleep 0.3 &\n"
                   "exec /usr/bin/python3 engine.py\n");
  std::optional<std::vector<std::string>> first;
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    const StartedPrograms programs = started(profile("./watched.sh", {}));
    EXPECT_TRUE(programs.observed);
    EXPECT_FALSE(programs.untold);
    std::vector<std::string> names;
    for (const ProgramFile& file : programs.files) {
      names.push_back(fs::path(file.path).filename().string());
    }
    std::ranges::sort(names);
    EXPECT_EQ(names.size(), 3u);
    for (const char* name : {"watched.sh", "engine.py"}) EXPECT_TRUE(has_file(programs, name));
    EXPECT_FALSE(has_file(programs, "sleep"));
    if (!first) first = names;
    EXPECT_EQ(names, *first);
  }
}

// A relay's engine reads the pipe the relay writes to: it carries the protocol as much as the
// relay does.
TEST_F(StartedProgramsTest, ARelaysEngineIsPartOfIt) {
  std::ofstream(dir_.path() / "relay.py")
      << "import subprocess, sys\n"
         "engine = subprocess.Popen([sys.executable, 'engine.py'], stdin=subprocess.PIPE)\n"
         "for line in sys.stdin.buffer:\n"
         "    engine.stdin.write(line)\n"
         "    engine.stdin.flush()\n";
  const StartedPrograms programs = started(profile("/usr/bin/python3", {"relay.py"}));
  EXPECT_TRUE(programs.observed);
  EXPECT_TRUE(has_file(programs, "relay.py"));
  EXPECT_TRUE(has_file(programs, "engine.py"));
}

// A compiled launcher that replaced itself with the engine chose it: it is part of the engine, so
// a rebuilt launcher makes another one.
TEST_F(StartedProgramsTest, ALauncherThatExecdTheEngineIsPartOfIt) {
  const fs::path launcher = dir_.path() / "launcher";
  fs::copy_file("/usr/bin/env", launcher);
  const EngineProfile p = profile(launcher.string(), {"/usr/bin/python3", "engine.py"});
  const StartedPrograms programs = started(p);
  EXPECT_TRUE(programs.observed);
  EXPECT_TRUE(has_file(programs, "launcher"));
  EXPECT_TRUE(has_file(programs, "engine.py"));
  ASSERT_TRUE(programs.command);
  EXPECT_EQ(fs::path(programs.command->path).filename(), "launcher");
}

// The modules a script imports from beside it are its engine's: they are stamped with the script,
// in its folder and those below it, other languages' files and hidden folders left out. A folder
// holding more than the bound leaves the script alone, and says so.
TEST_F(StartedProgramsTest, AScriptsModulesBesideItArePartOfIt) {
  fs::create_directories(dir_.path() / "engine" / "core");
  fs::create_directories(dir_.path() / "engine" / ".venv");
  std::ofstream(dir_.path() / "engine" / "main.py")
      << "import sys\nsys.path.insert(0, 'core')\nimport search\n" << kScript;
  std::ofstream(dir_.path() / "engine" / "core" / "search.py") << "DEPTH = 3\n";
  std::ofstream(dir_.path() / "engine" / "notes.txt") << "not python\n";
  std::ofstream(dir_.path() / "engine" / ".venv" / "site.py") << "\n";
  EngineProfile p = profile("/usr/bin/python3", {"main.py"});
  p.dir = dir_.path() / "engine";
  const StartedPrograms programs = started(p);
  EXPECT_FALSE(programs.script_alone);
  EXPECT_TRUE(has_file(programs, "main.py"));
  ASSERT_EQ(programs.sources.size(), 1u);
  EXPECT_EQ(fs::path(programs.sources[0].path).filename(), "search.py");

  for (std::size_t i = 0; i < kSourceBound.files; ++i) {
    std::ofstream(dir_.path() / "engine" / ("extra" + std::to_string(i) + ".py")) << "\n";
  }
  const StartedPrograms crowded = started(p);
  EXPECT_TRUE(crowded.script_alone);
  EXPECT_TRUE(crowded.sources.empty());
  EXPECT_TRUE(has_file(crowded, "main.py"));
}

// Where the kernel keeps no children lists, the processes' parents tell: a shell that waits for
// python3 is read with python3 and its script.
TEST_F(StartedProgramsTest, WithoutChildrenListsTheParentsTell) {
  const EngineProfile p = profile("./plain.sh", {});
  auto process = spawn_engine_process(engine_command(p), std::nullopt);
  ASSERT_TRUE(process) << process.error().display();
  auto ready = process->read_line(std::chrono::steady_clock::now() + 60s);
  ASSERT_TRUE(ready && ready->text == "ready");
  const StartedPrograms programs = started_programs(p, &*process, platform::ChildrenLists::Missing);
  EXPECT_TRUE(programs.observed);
  EXPECT_TRUE(has_file(programs, "plain.sh"));
  EXPECT_TRUE(has_file(programs, "engine.py"));
  ASSERT_TRUE(programs.interpreter);
  EXPECT_TRUE(programs.interpreter->starts_with("python"));
}

// Without a process to read, the command's file as it is now.
TEST_F(StartedProgramsTest, WithoutAProcessTheCommandTells) {
  const StartedPrograms programs = started_programs(profile("./exec.sh", {}), nullptr);
  EXPECT_FALSE(programs.observed);
  EXPECT_FALSE(programs.interpreter);
  ASSERT_EQ(programs.files.size(), 1u);
  EXPECT_EQ(fs::path(programs.files[0].path).filename(), "exec.sh");
}

}  // namespace
}  // namespace vantorelle
