#include "engine/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../platform/process_table.hpp"
#include "../platform/temp_dir.hpp"
#include "engine/engine_command.hpp"

namespace vantorelle {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::process_alive;
using testing::TempDir;
namespace fs = std::filesystem;

EngineCommand child_command(std::vector<std::string> args, std::string name = "child") {
  return EngineCommand{std::move(name), VANTORELLE_TOOL_PROC_CHILD, std::move(args), {}, {}};
}

EngineProcess spawn(const EngineCommand& command,
                    const std::optional<fs::path>& transcript = std::nullopt) {
  auto process = spawn_engine_process(command, transcript);
  EXPECT_TRUE(process) << process.error().display();
  return std::move(*process);
}

std::string next_line(EngineProcess& process) {
  auto line = process.read_line(std::chrono::steady_clock::now() + 60s);
  EXPECT_TRUE(line) << (line.error() == NoLine::Timeout ? "timeout" : "no line");
  return line ? line->text : "";
}

// Every line up to the end of the engine's output.
std::vector<std::string> lines_to_end(EngineProcess& process) {
  std::vector<std::string> lines;
  for (;;) {
    auto line = process.read_line(std::chrono::steady_clock::now() + 60s);
    if (!line) {
      EXPECT_EQ(line.error(), NoLine::Ended);
      return lines;
    }
    lines.push_back(line->text);
  }
}

// Whether `text` has the shape `shape`, in which "#" stands for any digit.
bool matches_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& tid : testing::task_ids(::getpid())) {
    std::ifstream in("/proc/self/task/" + tid + "/comm");
    std::string name;
    std::getline(in, name);
    names.push_back(name);
  }
  return names;
}

bool has_thread(const std::string& name) {
  auto names = thread_names();
  return std::ranges::find(names, name) != names.end();
}

TEST(EngineProcess, SplitsLinesAndDecodesBadBytesWithoutStopping) {
  // a CR LF | b CR CR LF | LF | x FF y LF | E2 82 LF | ok LF | last (no LF)
  auto process = spawn(child_command({"raw 610d0a", "raw 620d0d0a", "raw 0a", "raw 78ff790a",
                                      "raw e2820a", "raw 6f6b0a", "raw 6c617374", "exit 0"}));
  EXPECT_EQ(lines_to_end(process), (std::vector<std::string>{"a", "b\r", "", "x\xEF\xBF\xBDy",
                                                             "\xEF\xBF\xBD", "ok", "last"}));
}

TEST(EngineProcess, PassesCommandArgumentsEnvironmentAndDirectory) {
  TempDir dir;
  auto command = child_command({"env VANTORELLE_ENGINE", "cwd", "exit 0"});
  command.env = {{"VANTORELLE_ENGINE", "on"}};
  command.dir = dir.path();
  auto process = spawn(command);
  EXPECT_EQ(lines_to_end(process),
            (std::vector<std::string>{"VANTORELLE_ENGINE=on", fs::canonical(dir.path()).string()}));
}

TEST(EngineProcess, TranscriptRecordsTheDialogueAndAppendsPerStart) {
  TempDir dir;
  auto path = dir.path() / "transcripts" / "deep" / "engine.log";
  {
    auto process = spawn(child_command({"err warming up"}), path);
    ASSERT_TRUE(process.send_line("echo hello ü"));
    EXPECT_EQ(next_line(process), "hello ü");
    ASSERT_TRUE(process.send_line("exit 0"));
    EXPECT_TRUE(process.wait_for_exit(60s));
  }
  { auto second = spawn(child_command({"exit 0"}), path); }

  std::istringstream file(read_text(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  const std::string header = "=== " + std::string(VANTORELLE_TOOL_PROC_CHILD) + " started ";
  auto is_header = [&](const std::string& line) {
    return line.starts_with(header) &&
           matches_shape(line.substr(header.size()), "####-##-## ##:##:##.### ===");
  };
  // The time of day, then the entry.
  auto entry = [](const std::string& line) {
    return matches_shape(line.substr(0, 13), "##:##:##.### ") ? line.substr(13) : "<no time>";
  };
  ASSERT_EQ(lines.size(), 6u) << read_text(path);
  EXPECT_TRUE(is_header(lines[0])) << lines[0];
  // The stderr line races with the dialogue; everything else comes in order.
  std::vector<std::string> dialogue;
  for (std::size_t i = 1; i < 5; ++i) dialogue.push_back(entry(lines[i]));
  auto warn = std::ranges::find(dialogue, "!! warming up");
  ASSERT_NE(warn, dialogue.end()) << read_text(path);
  dialogue.erase(warn);
  EXPECT_EQ(dialogue, (std::vector<std::string>{">> echo hello ü", "<< hello ü", ">> exit 0"}));
  EXPECT_TRUE(is_header(lines[5])) << lines[5];
}

TEST(EngineProcess, ArrivalIsStampedBeforeTheLineIsHandedOn) {
  TempDir dir;
  auto path = dir.path() / "t.log";
  // "one\ntwo\n" in one write: both lines are read, stamped and transcribed together.
  auto process = spawn(child_command({"raw 6f6e650a74776f0a"}), path);
  EXPECT_EQ(next_line(process), "one");
  EXPECT_NE(read_text(path).find("<< two"), std::string::npos);
  auto seen = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(20ms);
  auto line = process.read_line(std::chrono::steady_clock::now() + 60s);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "two");
  EXPECT_LE(line->arrived, seen);
}

TEST(EngineProcess, TranscriptFailureStartsNothing) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  auto marker = dir.path() / "started";
  const std::vector<pid_t> children = testing::children_of(::getpid());
  auto process = spawn_engine_process(child_command({"touch " + marker.string()}),
                                      dir.path() / "file" / "t.log");
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error().kind(), CoreError::Kind::Io);
  // A child started on the way would still be ours, running or unreaped: with none left, nothing
  // can touch the marker any more.
  EXPECT_EQ(testing::children_of(::getpid()), children);
  EXPECT_FALSE(fs::exists(marker));
}

// The start failure names the engine, its command and, when the working directory was what failed,
// that directory: the command itself is fine.
TEST(EngineProcess, StartFailureNamesTheEngineTheCommandAndTheStepThatFailed) {
  struct Case {
    EngineCommand command;
    std::string display;
  };
  const std::vector<Case> cases = {
      {{"ghost", "/nonexistent/engine", {}, {}, {}},
       "engine 'ghost': spawn '/nonexistent/engine': No such file or directory (os error 2)"},
      {{"lost", "/bin/sh", {}, {}, fs::path("/nonexistent/dir")},
       "engine 'lost': spawn '/bin/sh': working directory '/nonexistent/dir': No such file or "
       "directory"},
      {{"filed", "/bin/sh", {}, {}, fs::path("/bin/sh")},
       "engine 'filed': spawn '/bin/sh': working directory '/bin/sh': Not a directory"},
  };
  for (const Case& c : cases) {
    auto process = spawn_engine_process(c.command, std::nullopt);
    ASSERT_FALSE(process) << c.display;
    EXPECT_TRUE(is_spawn_failure(process.error())) << c.display;
    EXPECT_EQ(process.error().display(), c.display);
  }
}

TEST(EngineProcess, WritingToAnExitedEngineIsAnError) {
  auto process = spawn(child_command({"exit 0"}, "quitter"));
  EXPECT_TRUE(process.wait_for_exit(60s));
  EXPECT_FALSE(process.is_running());
  EXPECT_TRUE(lines_to_end(process).empty());
  auto sent = process.send_line("echo anyone");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().display(),
            "engine 'quitter': write 'echo anyone': Broken pipe (os error 32)");
}

TEST(EngineProcess, WaitForExitReportsARunningEngine) {
  auto process = spawn(child_command({}));
  EXPECT_FALSE(process.wait_for_exit(0ms));
  EXPECT_FALSE(process.wait_for_exit(20ms));
  EXPECT_TRUE(process.is_running());
  ASSERT_TRUE(process.send_line("exit 0"));
  EXPECT_TRUE(process.wait_for_exit(60s));
  EXPECT_TRUE(process.wait_for_exit(0ms));
}

TEST(EngineProcess, TreeKillEndsDescendantsThatHoldThePipes) {
  auto process = spawn(child_command({"hold"}));
  auto held = next_line(process);
  ASSERT_TRUE(held.starts_with("held "));
  pid_t holder = std::stoi(held.substr(5));
  pid_t group = process.pid();
  auto status = process.kill_process_tree();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_TRUE(lines_to_end(process).empty());
  EXPECT_TRUE(eventually([&] { return testing::live_group_members(group).empty(); }));
  EXPECT_FALSE(process_alive(holder));
}

TEST(EngineProcess, DestructionKillsTheEngineAndEndsItsReaders) {
  pid_t pid = 0;
  {
    auto process = spawn(child_command({"ignore SIGTERM", "echo up"}, "averyverylongname"));
    pid = process.pid();
    EXPECT_EQ(next_line(process), "up");
    // The thread that reads a line reads the pipes: the engine has no reader of its own.
    EXPECT_FALSE(has_thread("stdout:averyver"));
    EXPECT_FALSE(has_thread("stderr:averyver"));
  }
  EXPECT_FALSE(process_alive(pid));
}

TEST(EngineProcess, DestructionDoesNotHangOnADescendantThatEscapedTheGroup) {
  pid_t escaped = 0;
  {
    auto process = spawn(child_command({"escape"}, "escaper"));
    auto line = next_line(process);
    ASSERT_TRUE(line.starts_with("escaped "));
    escaped = std::stoi(line.substr(8));
  }
  EXPECT_FALSE(has_thread("stdout:escaper"));
  ASSERT_TRUE(process_alive(escaped));
  ::kill(escaped, SIGKILL);
}

// A measurement starts at the last reading only while nothing was sent since: what the engine
// was asked in between is no part of its next search. An engine waited for reads nothing.
TEST(EngineProcess, SearchCpuStartsAfreshOnceTheEngineWasAskedSomething) {
  EngineProcess process = spawn(child_command({}));
  process.start_cpu_measurement();
  ASSERT_TRUE(process.send_line("echo ready"));
  ASSERT_EQ(next_line(process), "ready");
  ASSERT_TRUE(process.measured_cpu_us());
  ASSERT_TRUE(process.send_line("burn 100"));
  ASSERT_EQ(next_line(process), "burnt 100");
  process.start_cpu_measurement();
  ASSERT_TRUE(process.send_line("echo searched"));
  ASSERT_EQ(next_line(process), "searched");
  const auto used = process.measured_cpu_us();
  ASSERT_TRUE(used);
  EXPECT_LT(*used, 50'000U);

  ASSERT_TRUE(process.send_line("exit 0"));
  ASSERT_TRUE(process.wait_for_exit(60s));
  process.start_cpu_measurement();
  EXPECT_EQ(process.measured_cpu_us(), std::nullopt);
}

TEST(FormatTranscriptTime, IsTheTimeOfDayWithMilliseconds) {
  auto time = format_transcript_time();
  ASSERT_TRUE(matches_shape(time, "##:##:##.###")) << time;
  EXPECT_LT(std::stoi(time.substr(0, 2)), 24);
  EXPECT_LT(std::stoi(time.substr(3, 2)), 60);
  EXPECT_LT(std::stoi(time.substr(6, 2)), 61);
}

// Commands that start no engine are answered with what the command names and what to write
// instead, both by the launch and by the check the preflight makes. A command that names a
// program has no problem, and a file that is not there is left to the system's words.
TEST(EngineCommandCheck, CommandsThatAreNoProgramSayWhatTheyName) {
  TempDir dir;
  const fs::path engines = dir.path() / "engines";
  fs::create_directories(engines);
  const fs::path script = engines / "engine.sh";
  std::ofstream(script) << "#!/bin/sh\necho hello\n";
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  struct Case {
    std::string what;
    std::string cmd;
    std::optional<fs::path> dir;
    std::optional<std::string> problem;  // "{what}; {fix}"
  };
  const Case cases[] = {
      {"a directory", engines.string(), std::nullopt,
       "'" + engines.string() +
           "' is a directory, not a program; set `cmd` to the engine's program inside it"},
      {"a file without the execute permission", script.string(), std::nullopt,
       "'" + script.string() +
           "' lacks the execute permission; make it executable (chmod +x), or, for a script, "
           "write its interpreter in `cmd` and the script in `args`"},
      {"the same, relative to `dir`", "./engine.sh", engines,
       "'" + (engines / "./engine.sh").string() +
           "' lacks the execute permission; make it executable (chmod +x), or, for a script, "
           "write its interpreter in `cmd` and the script in `args`"},
      {"a tilde", "~/vantorelle-no-such-engine", std::nullopt,
       "'~/vantorelle-no-such-engine' does not exist: `~` is not expanded, as no shell starts "
       "the engine; write the whole path, with the home directory spelt out"},
      {"arguments in the command", fake + " --cecp  --variants x", std::nullopt,
       "no file is named '" + fake + " --cecp  --variants x', and '" + fake +
           "' is a program: `cmd` is the program alone; write cmd = \"" + fake +
           "\" and the rest in `args`: args = [\"--cecp\", \"--variants\", \"x\"]"},
      {"arguments after a name on PATH", "sh -x", std::nullopt,
       "no file is named 'sh -x', and 'sh' is a program: `cmd` is the program alone; write "
       "cmd = \"sh\" and the rest in `args`: args = [\"-x\"]"},
      {"a missing file", (engines / "sf").string(), std::nullopt, std::nullopt},
      {"a name on no PATH", "vantorelle-no-such-engine", std::nullopt, std::nullopt},
      {"a program", fake, std::nullopt, std::nullopt},
      {"a program on PATH", "sh", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto problem = diagnose_engine_command(c.cmd, c.dir);
    ASSERT_EQ(problem.has_value(), c.problem.has_value());
    if (!problem) continue;
    EXPECT_EQ(problem->what + "; " + problem->fix, *c.problem);
    // The launch says the same after the spawn's own failure.
    auto process = spawn_engine_process(EngineCommand{"x", c.cmd, {}, {}, c.dir}, std::nullopt);
    ASSERT_FALSE(process);
    EXPECT_TRUE(is_spawn_failure(process.error()));
    EXPECT_EQ(process.error().display(), "engine 'x': spawn '" + c.cmd + "': " + *c.problem);
  }
}

// Every engine runs in a session of its own, so that a loaded machine shares its CPU out to it as
// to a program started on its own, not one session's part among all the run's engines, and its
// priority can rank it against the whole machine. A user who prefers the run to take one
// session's part keeps the engines in ours.
TEST(EngineProcess, EveryEngineLeadsASessionOfItsOwnUnlessTheUserSharesOurs) {
  struct SharedSessions {
    SharedSessions() { ::setenv("VANTORELLE_ENGINE_SESSIONS", "shared", 1); }
    ~SharedSessions() { ::unsetenv("VANTORELLE_ENGINE_SESSIONS"); }
  };
  for (const bool shared : {false, true}) {
    std::optional<SharedSessions> sharing;
    if (shared) sharing.emplace();
    for (const ProcessPriority priority :
         {ProcessPriority::Idle, ProcessPriority::Normal, ProcessPriority::High}) {
      SCOPED_TRACE(std::string(debug_name(priority)) + (shared ? " shared" : ""));
      EngineProfile profile;
      profile.name = "fake";
      profile.cmd = VANTORELLE_TOOL_FAKE_ENGINE;
      profile.priority = priority;
      auto process = spawn_engine_process(engine_command(profile), std::nullopt);
      ASSERT_TRUE(process) << process.error().display();
      const pid_t pid = process->pid();
      EXPECT_EQ(::getpgid(pid), pid);
      EXPECT_EQ(::getsid(pid), shared ? ::getsid(0) : pid);
      EXPECT_EQ(process->leads_session(), !shared);
    }
  }
}

}  // namespace
}  // namespace vantorelle
