// The spsa command as users run it: one real iteration with Debian's stockfish tuning its Hash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "program.hpp"
#include "run_front_support.hpp"
#include "util/json_reader.hpp"

namespace vantorelle::e2e {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test a fresh scratch directory and writes the two inputs the spsa
// command reads: a match template with two Stockfish entries, of which only "sf" is tuned, and a
// spec with one iteration of two games that tunes the integer option Hash from 16 within 1..64.
class SpsaProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name go into the directory name, so concurrent test processes
    // and different tests never share a directory.
    dir_ = fs::temp_directory_path() /
           ("vantorelle-spsa-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes leftovers from an earlier run that had the same pid and test name,
    // which could otherwise count as state to resume.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The book-depth key on sf is what the unused-key warning checked below refers to, and the
    // sprt table is what the events log must not show.
    std::ofstream(dir_ / "template.toml")
        << "games = 8\n[[engine]]\nname = \"sf\"\ncmd = \"/usr/games/stockfish\"\ndepth = 1\n"
           "tc = \"10+0.1\"\nstart-timeout = 60000\nbook-depth = 4\n[[engine]]\nname = \"sf2\"\n"
           "cmd = \"/usr/games/stockfish\"\ndepth = 1\ntc = \"10+0.1\"\nstart-timeout = "
           "60000\n[sprt]\nelo0 = 0\nelo1 = 5\n";
    std::ofstream(dir_ / "spec.toml")
        << "iterations = 1\ngames_per_iteration = 2\nseed = 7\n"
           "[[parameter]]\nname = 'Hash'\ninitial = 16\nmin = 1\nmax = 64\ninteger = true\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(SpsaProgram, OneStockfishIterationWithTheJsonReport) {
  auto run = run_program({"spsa", "template.toml", "--engine", "sf", "--spec", "spec.toml",
                          "--output", "tune", "--json"},
                         dir_, std::chrono::seconds(120));
  ASSERT_EQ(run.status, 0) << run.err;
  // The warnings of the tuned engine name it and its entry as the template writes them, once.
  EXPECT_EQ(run.err.find("'SPSA"), std::string::npos) << run.err;
  // Checking that find and rfind give the same position proves the warning appears exactly once.
  const std::string unused = "engine[0].book-depth: engine 'sf': `book-depth` has no effect";
  EXPECT_NE(run.err.find(unused), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(unused), run.err.rfind(unused)) << run.err;
  auto report = json::parse(run.out);
  ASSERT_TRUE(report) << run.out;
  EXPECT_EQ(report->find("completed_iterations")->as_u64(), 1u);
  EXPECT_EQ(*report->find("state_path")->as_string(), "tune/spsa-state.json");
  const auto& rows = *report->find("parameters")->as_array();
  ASSERT_EQ(rows.size(), 1u);
  const auto value = rows[0].find("value")->as_f64();
  ASSERT_TRUE(value);
  // Because the parameter is integer, the UCI string must be the truncated value, so a value of
  // 16.0 has to be reported as "16".
  EXPECT_EQ(*rows[0].find("uci_value")->as_string(), std::to_string(static_cast<int>(*value)));
  const auto& history = *report->find("history")->as_array();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].find("seed")->as_u64(), 7u);
  EXPECT_EQ(*history[0].find("run_dir")->as_string(), "tune/iteration-0001");
  // The JSON report must be the whole of stdout and end with one newline after the closing brace.
  EXPECT_TRUE(run.out.ends_with("}\n"));

  // Two games, played by the two clones, with the template's sprt left out.
  const std::string events = slurp(dir_ / "tune" / "iteration-0001" / "events.jsonl");
  // Each of the two clone names must appear in the iteration's events, which shows that both
  // clones played.
  EXPECT_NE(events.find("\"SPSA+\""), std::string::npos);
  EXPECT_NE(events.find("\"SPSA-\""), std::string::npos);
  EXPECT_EQ(events.find("sprt_update"), std::string::npos);
  const std::string config = slurp(dir_ / "tune" / "iteration-0001" / "config.toml");
  EXPECT_NE(config.find("event = \"SPSA iteration 1\""), std::string::npos) << config;
  // A state file that ends in its closing brace was written out completely.
  EXPECT_EQ(slurp(dir_ / "tune" / "spsa-state.json").back(), '}');

  // Resuming a run that has already finished is not an error; without --json it prints the
  // plain-text summary of the saved state.
  auto again = run_program({"spsa", "template.toml", "--engine", "sf", "--spec", "spec.toml",
                            "--output", "tune", "--resume"},
                           dir_);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("SPSA complete: 1 iteration(s) for sf\nHash = ")) << again.out;
  EXPECT_TRUE(again.out.ends_with("\nstate: tune/spsa-state.json\n")) << again.out;
}

}  // namespace
}  // namespace vantorelle::e2e

namespace vantorelle::testing {
namespace {

// The candidate's engines wait for the file "gate" before each move, so the first iteration's
// match is still playing when the tuner is killed or stopped.
class SpsaStopped : public RunFrontTest {
 protected:
  // The gate path is handed to the fake engine, so no move is made until a test creates that file.
  void write_inputs() {
    write_file("template.toml",
               "games = 2\nmaxmoves = 60\n[resign]\nmovecount = 1\nscore = 500\n"
               "[[engine]]\nname = \"candidate\"\ncmd = \"" VANTORELLE_TOOL_FAKE_ENGINE
               "\"\nargs = [\"--strength-option\", \"Strength\", \"--await\", \"" +
                   (dir_ / "gate").string() + "\"]\nst = 60\n");
    write_file("spec.toml",
               "iterations = 2\ngames_per_iteration = 2\nseed = 42\n[[parameter]]\n"
               "name = 'Strength'\ninitial = 4\nmin = 2\nmax = 12\ninteger = true\n");
  }
  enum class Start { Fresh, Resume };

  // Both starts build the same command, and the resume start only adds --resume, which matches the
  // continue hint that the paused run prints.
  std::vector<std::string> args(Start how) const {
    std::vector<std::string> a = {"spsa",   "template.toml", "--engine", "candidate",
                                  "--spec", "spec.toml",     "--output", "tune"};
    if (how == Start::Resume) a.emplace_back("--resume");
    return a;
  }
};

TEST_F(SpsaStopped, KilledDuringTheFirstIterationTheRunCanBeResumed) {
  write_inputs();
  auto child = start(args(Start::Fresh));
  // Waiting for the first game_started in iteration 1 makes sure the signal arrives while the
  // match is blocked on the gate.
  ASSERT_TRUE(log_reaches("tune/iteration-0001", "game_started", 1));
  // A negative pid signals the child's whole process group, so the engines it started are killed
  // as well.
  ASSERT_EQ(::kill(-child.pid(), SIGKILL), 0);
  (void)finish(child);

  // A fresh start into an output directory that already holds a run is refused with status 1 and a
  // hint to use --resume.
  Outcome again = run(args(Start::Fresh));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("use --resume"), std::string::npos) << again.err;
  // Opening the gate before resuming lets the engines move, so both iterations can complete.
  write_file("gate", "");
  Outcome resumed = run(args(Start::Resume));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(resumed.out.starts_with("SPSA complete: 2 iteration(s) for candidate\n"))
      << resumed.out;
}

// Ctrl-C at a terminal (SIGINT to the foreground group): the tuner says it is stopping, lets the
// game in flight finish, and says where it got and how to go on; that command plays the rest of
// the paused match, not the whole match again, and then the next iteration.
TEST_F(SpsaStopped, ACtrlCPausesTheTuningAndSaysHowToResumeIt) {
  write_inputs();
  auto child = start(args(Start::Fresh));
  ASSERT_TRUE(log_reaches("tune/iteration-0001", "game_started", 1));
  // Sending SIGINT to the group reproduces a Ctrl-C at a terminal, which reaches every foreground
  // process.
  ASSERT_EQ(::kill(-child.pid(), SIGINT), 0);
  // The gate stays closed until the tuner reports stopping, so the stop request is registered
  // while the game is still in flight.
  ASSERT_TRUE(eventually(
      [&] { return slurp(dir_ / "err.txt").find("stopping") != std::string::npos; }, 60s));
  write_file("gate", "");
  Outcome paused = finish(child);
  ASSERT_EQ(paused.status, 0) << paused.err;
  // The notice must appear exactly once, even though the signal reached the whole group.
  EXPECT_EQ(
      e2e::count_of(paused.err,
                    "\nstopping after in-flight games finish; press Ctrl-C again to abort now\n"),
      1u)
      << paused.err;
  EXPECT_TRUE(paused.err.ends_with(
      "stop cause: operator\nthe SPSA run is paused; continue it with: vantorelle spsa "
      "template.toml --engine candidate --spec spec.toml --output tune --resume\n"))
      << paused.err;
  // The count is 0 of 2 because the first iteration's match was cut short.
  EXPECT_TRUE(paused.out.starts_with("SPSA paused: 0 of 2 iteration(s) for candidate\n"))
      << paused.out;
  const LogCounts first = count_log(slurp(dir_ / "tune" / "iteration-0001" / "events.jsonl"));
  // Only the game in flight finished, and the tournament was closed exactly once.
  ASSERT_EQ(first.finished_games.size(), 1u);
  EXPECT_EQ(first.types.at("tournament_finished"), 1);

  Outcome resumed = run(args(Start::Resume));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(resumed.out.starts_with("SPSA complete: 2 iteration(s) for candidate\n"))
      << resumed.out;
  // No aside directory means the resume kept the paused iteration's directory and did not move it
  // out of the way.
  EXPECT_FALSE(fs::exists(dir_ / "tune" / "iteration-0001.aside-1"));
  const LogCounts whole = count_log(slurp(dir_ / "tune" / "iteration-0001" / "events.jsonl"));
  // Across both runs, game 1 finished in the paused run and game 2 after the resume, each exactly
  // once, so no game was replayed.
  EXPECT_EQ(whole.finished_games, (std::map<uint64_t, int>{{1, 1}, {2, 1}}));
}

}  // namespace
}  // namespace vantorelle::testing
