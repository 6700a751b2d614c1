// The probe subcommand of the built program: its report lines and its errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../core/platform/temp_dir.hpp"
#include "program.hpp"

namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;
using vantorelle::e2e::Outcome;

Outcome run_probe(std::vector<std::string> args) {
  args.insert(args.begin(), "probe");
  return vantorelle::e2e::run_program(std::move(args));
}

TEST(ProbeCommand, PrintsNameProtocolAndOptions) {
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  auto uci = run_probe({fake, "--proto", "uci", "--arg=--name", "--arg", "Z"});
  EXPECT_EQ(uci.status, 0) << uci.err;
  EXPECT_EQ(uci.out,
            "engine:   Z\n"
            "protocol: uci\n"
            "options:\n"
            "  Hash                         spin default 16 range 1..1024\n"
            "  Threads                      spin default 1 range 1..64\n"
            "  Ponder                       check default false\n"
            "  UCI_Chess960                 check default false\n");

  auto cecp = run_probe({fake, "--arg=--cecp", "--arg=--exit-on", "--arg", "uci"});
  EXPECT_EQ(cecp.status, 0) << cecp.err;
  EXPECT_EQ(cecp.out,
            "engine:   Fake Engine\n"
            "protocol: cecp\n"
            "options:\n"
            "  Hash                         spin default 16 range 1..1024\n"
            "  Style                        combo default *Normal of [Normal, Solid]\n");

  auto bare = run_probe({fake, "--proto", "cecp", "--arg=--cecp", "--arg=--no-options"});
  EXPECT_EQ(bare.out, "engine:   Fake Engine\nprotocol: cecp\noptions:  (none advertised)\n");

  auto stockfish = run_probe({"/usr/games/stockfish"});
  EXPECT_EQ(stockfish.status, 0) << stockfish.err;
  EXPECT_TRUE(stockfish.out.starts_with("engine:   Stockfish")) << stockfish.out;
  EXPECT_NE(stockfish.out.find("\nprotocol: uci\noptions:\n"), std::string::npos);
}

// A hostile engine cannot ring the bell, clear the screen or retitle the window through probe.
TEST(ProbeCommand, ShowsEngineTextWithControlCharactersEscaped) {
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  auto probed = run_probe({fake, "--proto", "uci", "--arg=--name", "--arg", "A\x1b]0;t\x07",
                           "--arg=--no-options", "--arg=--strength-option", "--arg", "S\x1b[2J"});
  EXPECT_EQ(probed.status, 0) << probed.err;
  EXPECT_EQ(probed.out,
            "engine:   A\\u{1b}]0;t\\u{7}\n"
            "protocol: uci\n"
            "options:\n"
            "  S\\u{1b}[2J                   spin default 0 range 0..1000\n");
}

const std::string kTryingUci =
    "probe: trying UCI first: up to 10 s for the engine to answer \"uci\" with \"uciok\", then "
    "CECP\n";

// The automatic mode says what it waits for, and a CECP engine's first words end the UCI wait.
TEST(ProbeCommand, TheAutomaticModeSaysWhatItWaitsFor) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string protocol;  // the report's line
    std::string err;
  };
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  const Case cases[] = {
      {"a UCI engine", {fake}, "protocol: uci\n", kTryingUci},
      {"a CECP engine that greets",
       {fake, "--arg=--cecp", "--arg=--hello", "--arg", "tellics say Fake 1.0"},
       "protocol: cecp\n",
       kTryingUci +
           "probe: no UCI handshake (engine 'fake_engine': it seems to speak CECP, not UCI: it "
           "wrote \"tellics say Fake 1.0\" during the UCI handshake; set proto = \"cecp\" for "
           "this engine); trying CECP: up to 10 s for the engine's features\n"},
      {"a protocol given", {fake, "--proto", "uci"}, "protocol: uci\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto probed = run_probe(c.args);
    EXPECT_EQ(probed.status, 0) << probed.err;
    EXPECT_NE(probed.out.find(c.protocol), std::string::npos) << probed.out;
    EXPECT_EQ(probed.err, c.err);
  }
}

TEST(ProbeCommand, RefusesBadProtocolsAndMissingEngines) {
  auto bad = run_probe({"/nonexistent/engine", "--proto", "UCI"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "Error: unknown protocol 'UCI' (want uci, cecp, or auto)\n");

  // A value that begins with "-" must be written behind "--arg=".
  auto dashed = run_probe({"/usr/games/stockfish", "--arg", "--name"});
  EXPECT_EQ(dashed.status, 2);
  EXPECT_TRUE(dashed.err.starts_with("error: a value is required for '--arg <ARGS>'"))
      << dashed.err;

  // A command that cannot be started is not started again for CECP.
  auto missing = run_probe({"/nonexistent/engine.exe"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with(kTryingUci +
                                      "Error: probing '/nonexistent/engine.exe'\n"
                                      "\n"
                                      "Caused by:\n"
                                      "    engine 'engine': spawn '/nonexistent/engine.exe': "))
      << missing.err;

  // A handshake failure is probed under the same phrase.
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  auto silent = run_probe({fake, "--proto", "uci", "--arg=--exit-on", "--arg", "uci"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.err, "Error: probing '" + fake +
                            "'\n\nCaused by:\n    engine 'fake_engine': engine exited during "
                            "handshake (exit status 3); it wrote nothing\n");
}

// Engine commands that start no engine, through validate, probe and compliance: each is answered
// with what the command names, or with what the program wrote and how it ended.
class NotAnEngine : public ::testing::Test {
 protected:
  NotAnEngine() {
    fs::create_directories(dir_.path() / "engines");
    write_script("greets.sh", "#!/bin/sh\necho 'Hello, I am a script'\nexit 3\n", true);
    write_script("dies.sh", "#!/bin/sh\nexit 4\n", true);
    write_script("plain.sh", "#!/bin/sh\necho hello\n", false);
    write_script("lingers.sh", "#!/bin/sh\necho 'Hello, I am a script'\nsleep 30\n", true);
  }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  void write_script(const std::string& name, const std::string& text, bool executable) {
    std::ofstream(path(name)) << text;
    fs::permissions(path(name), executable ? fs::perms::owner_all
                                           : fs::perms::owner_read | fs::perms::owner_write);
  }

  vantorelle::testing::TempDir dir_;
};

// validate names what the command is and what to write instead.
TEST_F(NotAnEngine, ValidateSaysWhatTheCommandNames) {
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  const std::string engines = path("engines").string();
  const std::string plain = path("plain.sh").string();
  struct Case {
    std::string cmd;
    std::string finding;  // after "engine executable '{cmd}' cannot be resolved: "
  };
  const Case cases[] = {
      {engines,
       "'" + engines +
           "' is a directory, not a program\n  fix: Set `cmd` to the engine's program inside "
           "it."},
      {plain, "'" + plain +
                  "' lacks the execute permission\n  fix: Make it executable (chmod +x), or, for a "
                  "script, write its interpreter in `cmd` and the script in `args`."},
      {"~/vantorelle-no-such-engine",
       "'~/vantorelle-no-such-engine' does not exist: `~` is not expanded, as no shell starts "
       "the engine\n  fix: Write the whole path, with the home directory spelt out."},
      {fake + " bench 16", "no file is named '" + fake + " bench 16', and '" + fake +
                               "' is a program: `cmd` is the program alone\n  fix: Write cmd = \"" +
                               fake + "\" and the rest in `args`: args = [\"bench\", \"16\"]."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    std::ofstream(path("spec.toml"))
        << "games = 2\n[each]\nst = 1\n[[engine]]\nname = \"X\"\ncmd = \"" << c.cmd
        << "\"\n[[engine]]\nname = \"Y\"\ncmd = \"" << fake << "\"\n";
    Outcome validated = vantorelle::e2e::run_program({"validate", "spec.toml"}, dir_.path());
    EXPECT_EQ(validated.status, 1);
    EXPECT_NE(validated.err.find("[engine.executable_missing] engine[0].cmd: engine executable '" +
                                 c.cmd + "' cannot be resolved: " + c.finding + "\n"),
              std::string::npos)
        << validated.err;
  }
}

// A program that is started and is no engine of the protocol: what it wrote is quoted, and how it
// ended is told with its status, never as a broken pipe.
TEST_F(NotAnEngine, ProbeQuotesWhatTheProgramWroteAndHowItEnded) {
  struct Case {
    std::string script;
    std::string proto;
    std::string cause;
  };
  const Case cases[] = {
      {"greets.sh", "uci",
       "engine 'greets': engine exited during handshake (exit status 3); nothing it wrote is UCI: "
       "its first line is \"Hello, I am a script\""},
      {"greets.sh", "cecp",
       "engine 'greets': engine exited during handshake (exit status 3); nothing it wrote is "
       "CECP: its first line is \"Hello, I am a script\""},
      {"dies.sh", "uci",
       "engine 'dies': engine exited during handshake (exit status 4); it wrote nothing"},
      {"dies.sh", "cecp",
       "engine 'dies': engine exited during handshake (exit status 4); it wrote nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + c.proto);
    Outcome probed = vantorelle::e2e::run_program(
        {"probe", "--proto", c.proto, path(c.script).string()}, dir_.path());
    EXPECT_EQ(probed.status, 1);
    EXPECT_EQ(probed.err, "Error: probing '" + path(c.script).string() + "'\n\nCaused by:\n    " +
                              c.cause + "\n")
        << probed.err;
  }
}

// A program still running when the start timeout ends: one that only wrote back what it was sent
// is no engine, and more time would not help; one that wrote something else might be an engine
// slow to start, and is told both ways on, with the option of `probe` that gives it longer.
TEST_F(NotAnEngine, ProbeNamesTheTimeoutOnlyWhereMoreTimeCouldHelp) {
  struct Case {
    std::string cmd;
    std::string name;
    std::string cause;  // "{ms}" for the start timeout
  };
  const Case cases[] = {
      {"/bin/cat", "cat",
       "nothing it wrote is UCI: it wrote back what it was sent, first \"uci\", and no uciok "
       "came within {ms} ms: it is no UCI engine"},
      {path("lingers.sh").string(), "lingers",
       "did not finish its UCI handshake within `--start-timeout` ({ms} ms): no uciok came, and "
       "its only line is \"Hello, I am a script\"; if it is slow to start, raise "
       "`--start-timeout`; if it is no UCI engine, check its command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    Outcome probed;
    std::string expected;
    const auto told = [&](std::uint64_t timeout, const std::string& cause) {
      return "Error: probing '" + c.cmd + "'\n\nCaused by:\n    engine '" + c.name +
             "': " + std::regex_replace(cause, std::regex("\\{ms\\}"), std::to_string(timeout)) +
             "\n";
    };
    // A busy machine may start the program too late to write anything by the timeout: it is then
    // still running and not yet judged, and the timeout doubles until it wrote. Any other answer
    // is the verdict.
    for (std::uint64_t timeout = 1000;; timeout *= 2) {
      probed = vantorelle::e2e::run_program(
          {"probe", "--proto", "uci", "--start-timeout", std::to_string(timeout), c.cmd},
          dir_.path());
      expected = told(timeout, c.cause);
      const std::string silent = told(
          timeout,
          "did not finish its UCI handshake within `--start-timeout` ({ms} ms): no uciok came, "
          "and it wrote nothing; if it is slow to start, raise `--start-timeout`; if it is no "
          "UCI engine, check its command");
      if (probed.err != silent || timeout >= 16'000) break;
    }
    EXPECT_EQ(probed.status, 1);
    EXPECT_EQ(probed.err, expected);
  }
}

// compliance still finds a directory non-compliant, as a launch that failed, but says why.
TEST_F(NotAnEngine, ComplianceSaysADirectoryIsNoProgram) {
  const std::string engines = path("engines").string();
  Outcome checked = vantorelle::e2e::run_program({"compliance", engines}, dir_.path());
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("engine 'engines': spawn '" + engines + "': '" + engines +
                             "' is a directory, not a program; set `cmd` to the engine's program "
                             "inside it"),
            std::string::npos)
      << checked.out;
}

}  // namespace
