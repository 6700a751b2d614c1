// The run subcommand of the built program: a whole match into an output directory, the refusal of
// an unfinished log, and the preflight gate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "events/events.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

std::string engine_toml(const std::string& name, const std::string& cmd, const std::string& args) {
  return "[[engine]]\nname = \"" + name + "\"\ncmd = \"" + cmd + "\"\nargs = [" + args +
         "]\nst = 0.05\n";
}

class RunCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vantorelle-run-e2e-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in the test's directory, where the output goes to "vantorelle-out";
  // `limits`, when given, are shell commands (ulimit, trap) run before it.
  Outcome run(std::vector<std::string> args, const std::string& limits = "") {
    args.insert(args.begin(), "run");
    return vantorelle::e2e::run_program(std::move(args), dir_, 120s, limits);
  }

  void write_spec(const std::string& text) { std::ofstream(dir_ / "spec.toml") << text; }

  fs::path dir_;
};

const std::string kFake = VANTORELLE_TOOL_FAKE_ENGINE;

TEST_F(RunCommandTest, PlaysMatchAndRefusesUnfinishedLogWithoutFresh) {
  write_spec("games = 1\n" + engine_toml("Mover", kFake, "") +
             engine_toml("Quitter", kFake, "\"--reply\", \"illegal\""));
  Outcome first = run({"spec.toml", "--games", "2"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Standard error carries only the engine warnings of the console.
  std::istringstream warnings(first.err);
  for (std::string line; std::getline(warnings, line);) {
    EXPECT_TRUE(line.starts_with("warning: engine Quitter illegal-move: ")) << line;
  }
  EXPECT_NE(first.out.find("Mover"), std::string::npos) << first.out;
  const fs::path out = dir_ / "vantorelle-out";
  // The recorded specification is the one after the override.
  EXPECT_NE(slurp(out / "config.toml").find("games = 2"), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "config.toml.tmp"));
  std::string log = slurp(out / "events.jsonl");
  EXPECT_NE(log.find("\"tournament_finished\""), std::string::npos);
  EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 2);

  // Dropping the last record leaves a tournament that can still be resumed.
  log.pop_back();
  std::ofstream(out / "events.jsonl", std::ios::trunc) << log.substr(0, log.rfind('\n') + 1);
  Outcome refused = run({"spec.toml"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: config error: vantorelle-out holds an unfinished tournament that can still be "
            "resumed\n"
            "  resume it:      vantorelle resume vantorelle-out\n"
            "  or start over:  add --fresh (the old log is archived, not deleted)\n"
            "  or choose another output directory\n");
  EXPECT_TRUE(fs::exists(out / "events.jsonl"));

  Outcome fresh = run({"spec.toml", "--fresh"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_TRUE(fresh.out.starts_with("Archived the previous event log to vantorelle-out/"))
      << fresh.out;
  EXPECT_NE(slurp(out / "events.jsonl").find("\"tournament_finished\""), std::string::npos);
}

TEST_F(RunCommandTest, BlockingFindingCreatesNothing) {
  write_spec(engine_toml("Mover", kFake, "") + engine_toml("Ghost", "/no/such/engine", ""));
  Outcome blocked = run({"spec.toml"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.starts_with("Error: ")) << blocked.err;
  EXPECT_NE(blocked.err.find("engine.executable_missing"), std::string::npos) << blocked.err;
  EXPECT_FALSE(fs::exists(dir_ / "vantorelle-out"));
}

// Override errors come first, then the refusal to serve; neither touches the output directory.
TEST_F(RunCommandTest, BadOverrideAndServeAreRefused) {
  write_spec(engine_toml("Mover", kFake, "") + engine_toml("Other", kFake, ""));
  Outcome affinity = run({"spec.toml", "--affinity", "Compact", "--serve", "127.0.0.1:8080"});
  EXPECT_EQ(affinity.status, 1);
  EXPECT_EQ(affinity.err,
            "Error: unknown affinity mode 'Compact' (want off, compact, or spread)\n");
  Outcome priority = run({"spec.toml", "--engine-priority", "low"});
  EXPECT_EQ(priority.err, "Error: unknown engine priority 'low'\n");
  Outcome serve = run({"spec.toml", "--serve", "127.0.0.1:8080"});
  EXPECT_EQ(serve.status, 1);
  EXPECT_EQ(serve.err,
            "Error: this binary was built without the `serve` feature; rebuild with --features "
            "serve\n");
  EXPECT_FALSE(fs::exists(dir_ / "vantorelle-out"));
}

// A symbolic link planted in the output directory where the lock or the staging copy of
// config.toml goes is never written through: its target keeps its content.
TEST_F(RunCommandTest, PlantedLinksAreNotWrittenThrough) {
  const struct {
    const char* name;
    const char* planted;
    int status;
  } cases[] = {
      {"lock file", "vantorelle.lock", 1},
      {"staging file", "config.toml.tmp", 0},
  };
  write_spec("games = 1\n" + engine_toml("Mover", kFake, "") +
             engine_toml("Quitter", kFake, "\"--reply\", \"illegal\""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / "vantorelle-out";
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim, std::ios::trunc) << "precious\n";
    fs::create_symlink(victim, out / c.planted);
    Outcome outcome = run({"spec.toml"});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(slurp(victim), "precious\n");
    if (c.status == 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(out / c.planted)));
      EXPECT_NE(slurp(out / "config.toml").find("games = 1"), std::string::npos);
    }
  }
}

struct FileFailureCase {
  std::string name;
  std::string output;  // the [output] table
  std::string limits;
  std::string err;
};

// A file-system failure says what was being done and on which path.
TEST_F(RunCommandTest, FileSystemFailuresNameTheirPath) {
  fs::create_directory_symlink("/nonexistent/vantorelle-target", dir_ / "dangling");
  const std::string no_room = "\n\nCaused by:\n    File too large (os error 27)\n";
  const std::vector<FileFailureCase> cases = {
      {"output directory is a dangling link", "dir = \"dangling\"\n", "",
       "Error: creating output directory dangling\n\nCaused by:\n    File exists (os error 17)\n"},
      {"no room for the lock file", "", "ulimit -f 0; trap '' XFSZ",
       "Error: locking vantorelle-out/vantorelle.lock" + no_room},
      {"no room for config.toml", "", "ulimit -f 1; trap '' XFSZ",
       "Error: writing vantorelle-out/config.toml" + no_room},
      {"no room in the PGN file", "pgn = \"/dev/full\"\n", "",
       "Error: appending to /dev/full\n\nCaused by:\n    No space left on device (os error 28)\n"},
      {"a mirror that cannot be emptied", "jsonl = \"/dev/full\"\n", "",
       "Error: opening JSON-lines mirror /dev/full\n\nCaused by:\n"
       "    Invalid argument (os error 22)\n"},
  };
  for (const FileFailureCase& c : cases) {
    fs::remove_all(dir_ / "vantorelle-out");
    write_spec("games = 2\n" + engine_toml("Mover", kFake, "") + engine_toml("Other", kFake, "") +
               "[output]\n" + c.output);
    Outcome failed = run({"spec.toml"}, c.limits);
    EXPECT_EQ(failed.status, 1) << c.name;
    EXPECT_EQ(failed.err, c.err) << c.name;
  }
}

// Service managers may start the program with its output streams closed. The files it opens
// must not take their numbers: the standings and the warning of a wrapped opening suite would
// land in the lock file and in the middle of the event log.
TEST_F(RunCommandTest, ClosedOutputStreamsWriteNothingIntoTheRunFiles) {
  std::ofstream(dir_ / "one.epd") << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n";
  write_spec("games = 4\n" + engine_toml("Mover", kFake, "") + engine_toml("Other", kFake, "") +
             "[openings]\nfile = \"one.epd\"\nformat = \"epd\"\nexhaustion = \"wrap\"\n");
  EXPECT_EQ(run({"spec.toml"}, "exec >&- 2>&-").status, 0);
  const fs::path out = dir_ / "vantorelle-out";
  std::string lock = slurp(out / "vantorelle.lock");
  EXPECT_TRUE(!lock.empty() && lock.find_first_not_of("0123456789") == lock.size() - 1 &&
              lock.back() == '\n')
      << lock;
  std::istringstream log(slurp(out / "events.jsonl"));
  int records = 0;
  for (std::string line; std::getline(log, line); ++records) {
    EXPECT_TRUE(vantorelle::decode_logged_event(line)) << "line " << records + 1 << ": " << line;
  }
  EXPECT_GT(records, 4);
}

}  // namespace
