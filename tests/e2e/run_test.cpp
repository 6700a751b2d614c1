// The run subcommand of the built program: a whole match into an output directory, the refusal of
// an unfinished log, and the preflight gate.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "../core/records/strict_pgn.hpp"
#include "events/events.hpp"
#include "program.hpp"
#include "util/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

std::string engine_toml(const std::string& name, const std::string& cmd, const std::string& args) {
  return "[[engine]]\nname = \"" + name + "\"\ncmd = \"" + cmd + "\"\nargs = [" + args +
         "]\nst = 0.05\ntimemargin = 1000\n";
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

const std::string kFakeEngine = VANTORELLE_TOOL_FAKE_ENGINE;

TEST_F(RunCommandTest, PlaysMatchAndRefusesUnfinishedLogWithoutFresh) {
  write_spec("games = 1\n" + engine_toml("Mover", kFakeEngine, "") +
             engine_toml("Quitter", kFakeEngine, "\"--reply\", \"illegal\""));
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

size_t occurrences(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// What validate warns of is said on standard error before the games, each warning once, by the
// run and by the resume that continues it. A completed run ends with one line that says so and
// names its PGN and log.
TEST_F(RunCommandTest, PreflightWarningsComeBeforeTheGamesAndTheEndSaysWhereTheFilesAre) {
  write_spec("games = 2\n[output]\npgn = \"games.pgn\"\n[[engine]]\nname = \"Mover\"\ncmd = \"" +
             kFakeEngine + "\"\nst = 1\n[[engine]]\nname = \"Other\"\ncmd = \"" + kFakeEngine +
             "\"\nst = 1\n");
  const std::string warning =
      "warning: [engine.st_without_timemargin] engine[0].timemargin: engine 'Mover': `st` gives "
      "1000 ms a move and no `timemargin`: engines usually answer 1 to 5 ms after their move time, "
      "and each such move loses on time\n"
      "  fix: Set `timemargin` to the milliseconds of overrun to allow, such as `timemargin = "
      "50`.\n";
  Outcome first = run({"spec.toml"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(occurrences(first.err, warning), 1u) << first.err;
  EXPECT_EQ(occurrences(first.err, "engine[1].timemargin: engine 'Other'"), 1u) << first.err;
  const std::string closing = "Tournament completed: 2 of 2 games played; PGN in " +
                              (dir_ / "games.pgn").string() + "; log in " +
                              (dir_ / "vantorelle-out" / "events.jsonl").string() + "\n";
  EXPECT_TRUE(first.out.ends_with(closing)) << first.out;

  // The log cut before its end leaves the tournament to resume, which warns again, once. Started
  // from another directory, it names the same files in the same form.
  const fs::path log = dir_ / "vantorelle-out" / "events.jsonl";
  std::string text = slurp(log);
  text.pop_back();
  std::ofstream(log, std::ios::trunc) << text.substr(0, text.rfind('\n') + 1);
  fs::create_directory(dir_ / "elsewhere");
  Outcome resumed =
      vantorelle::e2e::run_program({"resume", "../vantorelle-out"}, dir_ / "elsewhere", 120s);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(occurrences(resumed.err, warning), 1u) << resumed.err;
  EXPECT_TRUE(resumed.out.ends_with(closing)) << resumed.out;
}

// The closing line names the PGN only once a game went into it: with `pgn-crashes = false` a run
// whose every game a crash lost writes none, whether it completes or stops when the crashed engine
// cannot start again.
TEST_F(RunCommandTest, TheClosingLineNamesNoPgnThatNoGameWentInto) {
  struct Case {
    const char* name;
    const char* pgn_crashes;  // the key as written, if at all
    int starts;               // of the crashing engine
    std::string closing;      // up to "; log in"
    bool pgn_written;
  };
  const std::vector<Case> cases = {
      {"kept crash losses", "", 10, "Tournament completed: 2 of 2 games played; PGN in ", true},
      {"crash losses left out", "pgn-crashes = false\n", 10,
       "Tournament completed: 2 of 2 games played", false},
      {"no start after the crash", "pgn-crashes = false\n", 1,
       "Tournament ended (engine-failure): 1 of 2 games played", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "vantorelle-out");
    fs::remove(dir_ / "games.pgn");
    fs::remove(dir_ / "starts");
    write_spec(std::string("games = 2\nrecover = true\n") + c.pgn_crashes +
               "[output]\npgn = \"games.pgn\"\n" + engine_toml("Mover", kFakeEngine, "") +
               vantorelle::e2e::engine_starting_only_toml("Crasher", c.starts, dir_ / "starts",
                                                          "--crash-at 1"));
    Outcome run_outcome = run({"spec.toml"});
    ASSERT_EQ(run_outcome.status, 0) << run_outcome.err;
    const std::string log = "; log in " + (dir_ / "vantorelle-out" / "events.jsonl").string();
    const std::string closing =
        c.closing + (c.pgn_written ? (dir_ / "games.pgn").string() : "") + log + "\n";
    EXPECT_NE(run_outcome.out.find(closing), std::string::npos) << run_outcome.out;
    EXPECT_EQ(fs::exists(dir_ / "games.pgn"), c.pgn_written);
  }
}

// Every stop but a schedule played out is named twice: by the closing line, for the reader, and by
// "stop cause: {}" on standard error under it, for the scripts that look for it. (An engine that
// cannot start, the engine-failure stop, is shown with the run front end's tests.)
TEST_F(RunCommandTest, EveryStopButCompletionPrintsItsStopCauseUnderTheClosingLine) {
  const std::string quitter = engine_toml("Quitter", kFakeEngine, "\"--reply\", \"illegal\"");
  const struct {
    const char* cause;
    std::string spec;
    const char* closing;
  } cases[] = {
      {"completed", "games = 2\n" + engine_toml("Mover", kFakeEngine, "") + quitter,
       "Tournament completed: "},
      {"max-games",
       "games = 2\n[sprt]\nelo0 = 0\nelo1 = 5\nmax-games = 2\n" +
           engine_toml("Mover", kFakeEngine, "") + quitter,
       "Tournament ended (max-games): "},
      {"sprt-h1",
       "games = 2\n[sprt]\nelo0 = 0\nelo1 = 400\nalpha = 0.25\nbeta = 0.25\n" +
           engine_toml("Mover", kFakeEngine, "") + quitter,
       "Tournament ended (sprt-h1): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    fs::remove_all(dir_ / "vantorelle-out");
    write_spec(c.spec);
    Outcome ran = run({"spec.toml"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find(c.closing), std::string::npos) << ran.out;
    if (std::string_view(c.cause) == "completed") {
      EXPECT_EQ(ran.err.find("stop cause:"), std::string::npos) << ran.err;
    } else {
      EXPECT_TRUE(ran.err.ends_with(std::string("\nstop cause: ") + c.cause + "\n")) << ran.err;
    }
  }
}

// Standings are published after every game here: each is shown once another game follows it,
// unless a game whose end stands above it is not in it yet (the worker announced that end before
// the runner recorded it), and those of the last game give way to the final standings, ranked and
// rated, which stand once. So the first engine has at most one standings row per game played, each
// counting every game of its own shown ended above it, whether the format fixes its games
// beforehand or the results decide them (a knockout) and however the schedule is given.
TEST_F(RunCommandTest, TheFinalStandingsStandOnceInEveryFormat) {
  std::ofstream(dir_ / "pairings.txt") << "1 Alpha Beta\n1 Gamma Delta\n2 Delta Alpha\n"
                                          "2 Beta Gamma\n";
  const struct {
    const char* format;
    std::string keys;
  } formats[] = {
      {"round-robin", ""}, {"gauntlet", ""},
      {"pyramid", ""},     {"swiss", "rounds = 3\n"},
      {"knockout", ""},    {"scheduled", "pairings-file = \"pairings.txt\"\n"},
  };
  const std::regex alpha_row(R"(Alpha +[0-9]+\.[0-9]/[0-9]+ +\(\+.*)");
  const std::regex played(R"(Tournament completed: ([0-9]+) (of [0-9]+ )?games played;)");
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    write_spec(std::string("format = \"") + f.format + "\"\ngames = 1\nmaxmoves = 3\n" + f.keys +
               engine_toml("Alpha", kFakeEngine, "") + engine_toml("Beta", kFakeEngine, "") +
               engine_toml("Gamma", kFakeEngine, "") + engine_toml("Delta", kFakeEngine, "") +
               "[output]\nrating-interval = 1\ndir = \"out-" + f.format + "\"\n");
    Outcome done = run({"spec.toml"});
    ASSERT_EQ(done.status, 0) << done.err;
    std::smatch closing;
    ASSERT_TRUE(std::regex_search(done.out, closing, played)) << done.out;
    const size_t games = std::stoul(closing[1].str());
    EXPECT_GT(games, 1u) << done.out;
    std::istringstream lines(done.out);
    size_t rows = 0;
    size_t rated = 0;
    size_t alpha_ended = 0;
    std::string last_row;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Finished game ") && line.find("Alpha") != std::string::npos) {
        ++alpha_ended;
      }
      if (!std::regex_match(line, alpha_row)) continue;
      ++rows;
      EXPECT_GE(std::stoul(line.substr(line.find('/') + 1)), alpha_ended) << line;
      if (line.find(" elo ") != std::string::npos) ++rated;
      last_row = line;
    }
    EXPECT_GE(rows, 1u) << done.out;
    EXPECT_LE(rows, games) << done.out;
    EXPECT_EQ(rated, 1u) << done.out;
    EXPECT_NE(last_row.find(" elo "), std::string::npos) << done.out;
    // A knockout of four says who went through each of its three encounters.
    const bool knockout = std::string_view(f.format) == "knockout";
    EXPECT_EQ(occurrences(done.out, " went through against "), knockout ? 3u : 0u) << done.out;
  }
}

// Two workers finish games while the runner records others: every score block still counts the
// games recorded before it, one more each time, never a game whose end is not shown yet, and the
// last block stands once.
TEST_F(RunCommandTest, EachScoreBlockOfAMatchCountsOneMoreGame) {
  write_spec("games = 20\nconcurrency = 2\nmaxmoves = 3\n[output]\nrating-interval = 1\n" +
             engine_toml("Alpha", kFakeEngine, "") + engine_toml("Beta", kFakeEngine, ""));
  Outcome done = run({"spec.toml"});
  ASSERT_EQ(done.status, 0) << done.err;
  const std::regex finished_line(R"(Finished game [0-9]+ .*)");
  const std::regex block_line(R"(Score of Alpha vs Beta: .* ([0-9]+))");
  std::istringstream lines(done.out);
  size_t finished = 0;
  size_t blocks = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch block;
    if (std::regex_match(line, finished_line)) {
      ++finished;
    } else if (std::regex_match(line, block, block_line)) {
      ++blocks;
      EXPECT_EQ(std::stoul(block[1].str()), blocks) << done.out;
      EXPECT_LE(blocks, finished) << done.out;
    }
  }
  EXPECT_EQ(blocks, 20u) << done.out;
}

// Engines that only draw keep a knockout pair level through both tie-break matches; the armageddon
// game decides it, its draw counting as Black's win. The console, the PGN and the log say which
// game that was, the score block counts it as the points do (with no Elo figure, which such games
// cannot give) and says who went through in which game and who won, and a resume that takes every
// game from the log scores them and ends alike.
TEST_F(RunCommandTest, TheArmageddonGameIsMarkedEverywhereAndResumedAlike) {
  write_spec("format = \"knockout\"\ngames = 2\nmaxmoves = 3\n[output]\npgn = \"games.pgn\"\n" +
             engine_toml("Alpha", kFakeEngine, "") + engine_toml("Beta", kFakeEngine, ""));
  Outcome done = run({"spec.toml"});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("Finished game 7 (Alpha vs Beta): 1/2-1/2 {Draw by maximum game "
                          "length}, armageddon: the draw counts as a win for Black\n"),
            std::string::npos)
      << done.out;
  EXPECT_EQ(occurrences(done.out, ", armageddon"), 2u) << done.out;  // its start and its end
  const std::string closing =
      "Score of Alpha vs Beta: 0 - 1 - 6  [0.429] 7\n"
      "Armageddon: 1 of these 7 games was an armageddon draw, won by Beta as Black\n"
      "DrawRatio: 85.71 %\n";
  const std::string through =
      "Round 1: Beta went through against Alpha in the armageddon game, 4.0 - 3.0\n"
      "Winner: Beta\n";
  EXPECT_NE(done.out.find(closing), std::string::npos) << done.out;
  EXPECT_NE(done.out.find(through), std::string::npos) << done.out;
  EXPECT_EQ(done.out.find("Elo difference"), std::string::npos) << done.out;
  const std::string pgn = slurp(dir_ / "games.pgn");
  EXPECT_EQ(occurrences(pgn, "[Armageddon \"1\"]"), 1u) << pgn;
  EXPECT_GT(pgn.find("[Armageddon \"1\"]"), pgn.find("[GameNumber \"7\"]")) << pgn;
  const fs::path log = dir_ / "vantorelle-out" / "events.jsonl";
  std::string text = slurp(log);
  EXPECT_EQ(occurrences(text, "\"armageddon\":true"), 2u) << text;
  const auto standings = [](const std::string& lines) {
    const size_t at = lines.find("\"standings\"");
    return at == std::string::npos ? std::string() : lines.substr(at, lines.find('\n', at) - at);
  };
  const std::string played = standings(text);
  EXPECT_NE(played.find("\"name\":\"Beta\",\"points\":4.0,\"games\":7,\"wins\":1,\"losses\":0,"
                        "\"draws\":6"),
            std::string::npos)
      << played;
  EXPECT_NE(played.find("\"decided\":[{\"round\":1,\"through\":1,\"out\":0,\"by\":"
                        "\"armageddon\"}]"),
            std::string::npos)
      << played;

  text.pop_back();
  std::ofstream(log, std::ios::trunc) << text.substr(0, text.rfind('\n') + 1);
  Outcome resumed = vantorelle::e2e::run_program({"resume", "vantorelle-out"}, dir_, 120s);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(standings(slurp(log)), played);
  EXPECT_NE(resumed.out.find(closing), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find(through), std::string::npos) << resumed.out;
}

TEST_F(RunCommandTest, BlockingFindingCreatesNothing) {
  write_spec(engine_toml("Mover", kFakeEngine, "") + engine_toml("Ghost", "/no/such/engine", ""));
  Outcome blocked = run({"spec.toml"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.starts_with("Error: ")) << blocked.err;
  EXPECT_NE(blocked.err.find("engine.executable_missing"), std::string::npos) << blocked.err;
  EXPECT_FALSE(fs::exists(dir_ / "vantorelle-out"));
}

// A run whose engines play clocked games below normal priority says so once as it starts, and a
// misspelt opt-out of engine sessions and an unknown VANTORELLE_ variable are each warned of once.
TEST_F(RunCommandTest, EnginesBelowNormalAndMisspeltVariablesAreWarnedOnce) {
  write_spec("games = 2\nconcurrency = 2\n[resources]\npriority = \"idle\"\n" +
             engine_toml("Mover", kFakeEngine, "") + engine_toml("Other", kFakeEngine, ""));
  Outcome o = run({"spec.toml"},
                  "export VANTORELLE_ENGINE_SESSIONS=Shared VANTORELLE_ENGINE_SESSION=shared");
  ASSERT_EQ(o.status, 0) << o.err;
  using vantorelle::e2e::count_of;
  EXPECT_EQ(count_of(o.err,
                     "warning: the engines play clocked games below normal priority, at "
                     "nice 19 (`priority` idle): on a busy machine they get little of the "
                     "CPU and lose games on time; for full speed, set `priority = "
                     "\"normal\"`"),
            1u)
      << o.err;
  EXPECT_EQ(count_of(o.err, "warning: VANTORELLE_ENGINE_SESSIONS=\"Shared\" is ignored"), 1u)
      << o.err;
  EXPECT_EQ(count_of(o.err,
                     "warning: the environment variable VANTORELLE_ENGINE_SESSION means "
                     "nothing to this program"),
            1u)
      << o.err;
}

// An engine below normal priority that loses every game on its first search, as White before any
// move of the run and as Black, used next to no CPU in the searches that lost: the closing block
// counts both games, from the searches the log records at each game's end.
TEST_F(RunCommandTest, TimeLossesOnTheFirstSearchBelowNormalAreCounted) {
  write_spec(
      "games = 2\n[resources]\npriority = \"idle\"\n"
      "[[engine]]\nname = \"Sleeper\"\ncmd = \"" +
      std::string(kFakeEngine) +
      "\"\nargs = [\"--silent\"]\ntc = \"1+0\"\n"
      "[[engine]]\nname = \"Mover\"\ncmd = \"" +
      std::string(kFakeEngine) + "\"\ntc = \"60+0\"\n");
  Outcome o = run({"spec.toml"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Games lost on time: Sleeper 2\n"
                       "Of these, 2 were lost while the engine ran below normal priority and got "),
            std::string::npos)
      << o.out;
  std::istringstream lines(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
  int ends = 0;
  for (std::string line; std::getline(lines, line);) {
    auto logged = vantorelle::decode_logged_event(line);
    ASSERT_TRUE(logged) << line;
    const auto* end = std::get_if<vantorelle::GameEnded>(&logged->event);
    if (!end) continue;
    ++ends;
    SCOPED_TRACE(line);
    ASSERT_TRUE(end->lost_search_ms);
    EXPECT_GE(*end->lost_search_ms, 1000u);
    EXPECT_TRUE(end->lost_search_cpu_us);
    ASSERT_TRUE(end->lost_game_ms);
    EXPECT_GE(*end->lost_game_ms, *end->lost_search_ms);
  }
  EXPECT_EQ(ends, 2);
}

// The refusal to serve comes first, then override errors, each naming the option; none touches
// the output directory.
TEST_F(RunCommandTest, BadOverrideAndServeAreRefused) {
  write_spec(engine_toml("Mover", kFakeEngine, "") + engine_toml("Other", kFakeEngine, ""));
  const std::string no_serve =
      "Error: --serve 127.0.0.1:8080: this program has no local API or web interface; follow a "
      "run on the console, or through the files of `output.live-pgn` and `output.jsonl`\n";
  Outcome both = run({"spec.toml", "--affinity", "Compact", "--serve", "127.0.0.1:8080"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, no_serve);
  Outcome affinity = run({"spec.toml", "--affinity", "Compact"});
  EXPECT_EQ(affinity.err,
            "Error: unknown affinity mode 'Compact' (want off, compact, or spread)\n");
  Outcome priority = run({"spec.toml", "--engine-priority", "low"});
  EXPECT_EQ(priority.err, "Error: unknown engine priority 'low'\n");
  Outcome concurrency = run({"spec.toml", "--concurrency", "0"});
  EXPECT_EQ(concurrency.err, "Error: --concurrency 0: give at least 1 (games at the same time)\n");
  Outcome threads = run({"spec.toml", "--max-threads", "0"});
  EXPECT_EQ(threads.err,
            "Error: --max-threads 0: give at least 1 (engine threads at the same time)\n");
  Outcome serve = run({"spec.toml", "--serve", "127.0.0.1:8080"});
  EXPECT_EQ(serve.status, 1);
  EXPECT_EQ(serve.err, no_serve);
  EXPECT_FALSE(fs::exists(dir_ / "vantorelle-out"));
}

// A symbolic link planted in the output directory where the lock, the log, the staging copy of
// config.toml or that of the live PGN goes is never written through: its target keeps its content.
// Nor is one where an engine's transcript or the transcripts directory goes: the run is refused,
// naming the link.
TEST_F(RunCommandTest, PlantedLinksAreNotWrittenThrough) {
  const struct {
    const char* name;
    const char* planted;
    int status;
    bool directory;  // the link points to a directory
  } cases[] = {
      {"lock file", "vantorelle.lock", 1, false},
      {"staging file", "config.toml.tmp", 0, false},
      {"live PGN staging file", "live.pgn.tmp", 0, false},
      {"transcript file", "transcripts/Mover-worker0.log", 1, false},
      {"transcripts directory", "transcripts", 1, true},
  };
  write_spec("games = 1\n" + engine_toml("Mover", kFakeEngine, "") +
             engine_toml("Quitter", kFakeEngine, "\"--reply\", \"illegal\"") +
             "[output]\nlive-pgn = \"vantorelle-out/live.pgn\"\ndebug = true\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir_ / "vantorelle-out";
    fs::remove_all(out);
    fs::create_directories(out / "transcripts");
    const fs::path victim = dir_ / "victim.txt";
    const fs::path victim_dir = dir_ / "victim-dir";
    std::ofstream(victim, std::ios::trunc) << "precious\n";
    fs::remove_all(victim_dir);
    fs::create_directories(victim_dir);
    if (c.directory) {
      fs::remove(out / c.planted);
      fs::create_directory_symlink(victim_dir, out / c.planted);
    } else {
      fs::create_symlink(victim, out / c.planted);
    }
    Outcome outcome = run({"spec.toml"});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(slurp(victim), "precious\n");
    EXPECT_TRUE(fs::is_empty(victim_dir));
    if (c.status == 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(out / c.planted)));
      EXPECT_NE(slurp(out / "config.toml").find("games = 1"), std::string::npos);
      // After the run the live PGN is an empty file of its own.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "live.pgn")));
      EXPECT_EQ(slurp(out / "live.pgn"), "");
    } else if (std::string_view(c.planted).starts_with("transcripts")) {
      EXPECT_NE(
          outcome.err.find("'vantorelle-out/" + std::string(c.planted) + "' is a symbolic link"),
          std::string::npos)
          << outcome.err;
    }
  }
  // A link where the log goes, to a file not there yet, would have the run create it elsewhere.
  const fs::path out = dir_ / "vantorelle-out";
  fs::remove_all(out);
  fs::create_directories(out);
  fs::create_symlink(dir_ / "made-elsewhere.jsonl", out / "events.jsonl");
  Outcome refused = run({"spec.toml"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "made-elsewhere.jsonl"));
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
  const std::string no_room = "\n\nCaused by:\n    File too large\n";
  const std::vector<FileFailureCase> cases = {
      {"output directory is a dangling link", "dir = \"dangling\"\n", "",
       "Error: creating output directory dangling\n\nCaused by:\n    File exists\n"},
      {"no room for the lock file", "", "ulimit -f 0; trap '' XFSZ",
       "Error: locking vantorelle-out/vantorelle.lock" + no_room},
      {"no room for config.toml", "", "ulimit -f 1; trap '' XFSZ",
       "Error: writing vantorelle-out/config.toml" + no_room},
      {"no room in the PGN file", "pgn = \"/dev/full\"\n", "",
       "Error: appending to /dev/full\n\nCaused by:\n    No space left on device\n"},
      {"a mirror that cannot be emptied", "jsonl = \"/dev/full\"\n", "",
       "Error: [output.target_not_file] output.jsonl: '/dev/full' is a character device, not a "
       "regular file: the mirror is emptied and given the whole event log each time a run starts "
       "or resumes, which only a regular file allows\n"
       "  fix: Choose a regular file for the mirror; a tool can follow it as it grows.\n"},
  };
  for (const FileFailureCase& c : cases) {
    fs::remove_all(dir_ / "vantorelle-out");
    write_spec("games = 2\n" + engine_toml("Mover", kFakeEngine, "") +
               engine_toml("Other", kFakeEngine, "") + "[output]\n" + c.output);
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
  write_spec("games = 4\n" + engine_toml("Mover", kFakeEngine, "") +
             engine_toml("Other", kFakeEngine, "") +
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

// An engine whose relative command lies inside its `dir`: the preflight finds it there, so the
// run and the compliance test must start it from there too, wherever the program runs.
TEST_F(RunCommandTest, ARelativeCommandIsStartedFromTheEngineDirectory) {
  const fs::path engine_dir = dir_ / "e2";
  fs::create_directories(engine_dir / "sub");
  fs::copy_file(kFakeEngine, engine_dir / "sub" / "fake");
  const std::string entry =
      "cmd = \"sub/fake\"\ndir = \"" + engine_dir.string() + "\"\nst = 0.05\ntimemargin = 1000\n";
  write_spec("games = 2\n[[engine]]\nname = \"A\"\n" + entry + "[[engine]]\nname = \"B\"\n" +
             entry);
  ASSERT_FALSE(fs::exists(dir_ / "sub"));

  Outcome validated = vantorelle::e2e::run_program({"validate", "spec.toml"}, dir_);
  EXPECT_EQ(validated.status, 0) << validated.err;
  EXPECT_TRUE(validated.out.starts_with("READY\n")) << validated.out;
  Outcome played = run({"spec.toml"});
  ASSERT_EQ(played.status, 0) << played.err;
  std::string log = slurp(dir_ / "vantorelle-out" / "events.jsonl");
  EXPECT_EQ(log.find("\"engine_error\""), std::string::npos) << log;
  std::size_t games = 0;
  for (auto at = log.find("\"game_ended\""); at != std::string::npos;
       at = log.find("\"game_ended\"", at + 1)) {
    ++games;
  }
  EXPECT_EQ(games, 2u) << log;

  // The fake engine refuses the benchmark's flag and exits with 2: it was started.
  Outcome checked =
      vantorelle::e2e::run_program({"compliance", "sub/fake", "--dir", engine_dir.string(),
                                    "--bench-arg", "--no-such-flag", "--json"},
                                   dir_);
  auto report = vantorelle::json::parse(checked.out);
  ASSERT_TRUE(report) << checked.out << checked.err;
  const auto& checks = *report->find("checks")->as_array();
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(*checks.front().find("id")->as_string(), "process.launch");
  EXPECT_EQ(*checks.front().find("status")->as_string(), "pass");
  EXPECT_EQ(report->find("benchmark")->find("exit_code")->as_i64(), 2);
}

// A game that an engine's features rule out is forfeited by that engine without being started:
// the console says why once, before the engine's first such game, and nothing calls it a crash.
// Fairy-Max offers no setboard and lists variants without fischerandom; the fake engine in CECP
// declares no variants unless told to.
TEST_F(RunCommandTest, GamesAnEngineCannotPlayAreForfeitedAndToldOnce) {
  const auto engine = [](const std::string& name, const std::string& cmd, const std::string& args) {
    return "[[engine]]\nname = \"" + name + "\"\ncmd = \"" + cmd + "\"\nargs = [" + args +
           "]\nproto = \"" + (cmd == kFakeEngine && args.empty() ? "uci" : "cecp") +
           "\"\ntc = \"60+1\"\n";
  };
  const std::string fairy = engine("Fairy", "/usr/games/fairymax", "");
  const std::string fake = engine("Fake", kFakeEngine, "");
  const std::string no_setboard = "\"--cecp\", \"--no-setboard\"";
  const std::string from_fen = "[openings]\nfile = \"one.epd\"\n";
  const std::string told = "; such games are forfeited, not played\n";
  const std::string kNoSetboard =
      " unsupported: cannot start a game from a set-up position: its features do not offer "
      "setboard";
  struct Case {
    std::string what;
    std::string spec;
    std::string err;
    std::vector<std::string> finished;  // console lines
    std::string detail;                 // of the forfeits' results
  };
  const Case cases[] = {
      {"a set-up position without setboard",
       "games = 2\nconcurrency = 2\n" + fairy + fake + from_fen,
       "warning: engine Fairy" + kNoSetboard + told,
       {"Finished game 1 (Fairy vs Fake): 0-1 {Adjudicated by operator}",
        "Finished game 2 (Fake vs Fairy): 1-0 {Adjudicated by operator}"},
       "Fairy cannot start a game from a set-up position: its features do not offer setboard"},
      {"Chess960 not among the variants",
       "variant = \"chess960\"\ngames = 2\nconcurrency = 2\n" + fairy + fake,
       "warning: engine Fairy unsupported: does not play Chess960: \"fischerandom\" is not among "
       "the variants its features list" +
           told,
       {"Finished game 1 (Fairy vs Fake): 0-1 {Adjudicated by operator}",
        "Finished game 2 (Fake vs Fairy): 1-0 {Adjudicated by operator}"},
       "Fairy does not play Chess960: \"fischerandom\" is not among the variants its features "
       "list"},
      {"a CECP engine that declares no variants",
       "variant = \"chess960\"\ngames = 2\nconcurrency = 2\n" +
           engine("Plain", kFakeEngine, "\"--cecp\"") + fake,
       "warning: engine Plain unsupported: does not play Chess960: its features declare no "
       "variants, which means standard chess only" +
           told,
       {"Finished game 1 (Plain vs Fake): 0-1 {Adjudicated by operator}",
        "Finished game 2 (Fake vs Plain): 1-0 {Adjudicated by operator}"},
       "Plain does not play Chess960: its features declare no variants, which means standard "
       "chess only"},
      {"neither side can",
       "games = 2\nconcurrency = 1\n" + engine("A", kFakeEngine, no_setboard) +
           engine("B", kFakeEngine, no_setboard) + from_fen,
       "warning: engine A" + kNoSetboard + told + "warning: engine B" + kNoSetboard + told,
       {"Finished game 1 (A vs B): 1/2-1/2 {Adjudicated by operator}",
        "Finished game 2 (B vs A): 1/2-1/2 {Adjudicated by operator}"},
       "A cannot start a game from a set-up position: its features do not offer setboard; B "
       "cannot start a game from a set-up position: its features do not offer setboard"},
      {"the standard start needs no setboard",
       "games = 1\nmaxmoves = 2\n" + engine("A", kFakeEngine, no_setboard) + fake,
       "",
       {"Finished game 1 (A vs Fake): 1/2-1/2 {Draw by maximum game length}"},
       ""},
  };
  std::ofstream(dir_ / "one.epd") << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_spec(c.spec);
    Outcome played = run({"spec.toml", "--fresh"});
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(vantorelle::e2e::without_load_lines(played.err), c.err);
    // A game decided without play tells why on its console line; the reason is checked in the
    // log below.
    const std::string after = c.detail.empty() ? "\n" : ", not played: ";
    for (const std::string& line : c.finished) {
      EXPECT_NE(played.out.find(line + after), std::string::npos) << line << "\n" << played.out;
    }
    const std::string log = slurp(dir_ / "vantorelle-out" / "events.jsonl");
    // No crash event, no crash result, and no crash counted in the standings.
    EXPECT_EQ(log.find("\"crash\""), std::string::npos) << log;
    EXPECT_EQ(log.find("engine_crash"), std::string::npos) << log;
    EXPECT_EQ(log.find("\"crashes\":1"), std::string::npos) << log;
    if (!c.detail.empty()) {
      EXPECT_NE(log.find("\"reason\":\"operator_decision\""), std::string::npos) << log;
      EXPECT_NE(log.find(vantorelle::json::to_compact(vantorelle::json::Value::string(c.detail))),
                std::string::npos)
          << log;
    }
  }
}

// In a round robin the standings and the crosstable count the forfeits apart from the games
// played, and the PGN says why each forfeited game was not played.
TEST_F(RunCommandTest, ARoundRobinCountsForfeitsApartAndThePgnSaysWhy) {
  write_spec(
      "format = \"round-robin\"\nvariant = \"chess960\"\ngames = 2\nmaxmoves = 2\n"
      "[[engine]]\nname = \"Plain\"\ncmd = \"" +
      kFakeEngine + "\"\nargs = [\"--cecp\"]\nproto = \"cecp\"\ntc = \"60+1\"\n" +
      engine_toml("A", kFakeEngine, "") + engine_toml("B", kFakeEngine, "") +
      "[output]\npgn = \"games.pgn\"\n");
  Outcome played = run({"spec.toml", "--fresh"});
  ASSERT_EQ(played.status, 0) << played.err;
  // A standings row: the name padded to 24 columns (the crosstable pads names less).
  const auto row_of = [&](const std::string& name) {
    const std::string start = "\n" + name + std::string(24 - name.size(), ' ') + " ";
    const size_t at = played.out.find(start);
    if (at == std::string::npos) return std::string();
    return played.out.substr(at + 1, played.out.find('\n', at + 1) - at - 1);
  };
  // Plain forfeits its four games; A and B draw theirs by the move limit.
  EXPECT_TRUE(row_of("Plain").ends_with("(+0 -4 =0)  elo -274.9  forfeits +0 -4 =0")) << played.out;
  EXPECT_TRUE(row_of("A").ends_with("(+2 -0 =2)  elo +137.5  forfeits +2 -0 =0")) << played.out;
  EXPECT_TRUE(row_of("B").ends_with("(+2 -0 =2)  elo +137.5  forfeits +2 -0 =0")) << played.out;
  EXPECT_NE(played.out.find("+0 -2 =0*"), std::string::npos) << played.out;
  EXPECT_NE(played.out.find("+2 -0 =0*"), std::string::npos) << played.out;
  EXPECT_NE(played.out.find("* Plain vs A: 0 - 2 - 0 of these 2 games were decided without "
                            "play\n* Plain vs B: 0 - 2 - 0 of these 2 games were decided without "
                            "play\n"),
            std::string::npos)
      << played.out;
  // Long movetext is wrapped: read it as one line.
  std::string pgn = slurp(dir_ / "games.pgn");
  std::ranges::replace(pgn, '\n', ' ');
  const std::string why =
      "{Adjudicated by operator, not played: Plain does not play Chess960: its features declare "
      "no variants, which means standard chess only}";
  size_t forfeits = 0;
  for (size_t at = pgn.find(why); at != std::string::npos; at = pgn.find(why, at + 1)) ++forfeits;
  EXPECT_EQ(forfeits, 4u) << pgn;
  EXPECT_NE(pgn.find("{Draw by maximum game length} 1/2-1/2"), std::string::npos) << pgn;
}

// An engine given the other protocol stops the run at its start, and the cause names the
// protocol it speaks, where it used to lose every game on time.
TEST_F(RunCommandTest, AnEngineGivenTheOtherProtocolFailsTheStart) {
  struct Case {
    std::string what;
    std::string engine;
    std::string error;
  };
  const Case cases[] = {
      // An engine declared CECP is never asked "uci": this one shows its protocol unasked.
      {"a UCI engine as CECP", "args = [\"--hello\", \"id name Fake Engine\"]\nproto = \"cecp\"\n",
       "engine 'W': it seems to speak UCI, not CECP: it wrote \"id name Fake Engine\" during the "
       "CECP handshake; set proto = \"uci\" for this engine"},
      {"a CECP engine as UCI",
       "args = [\"--cecp\", \"--hello\", \"tellics say Fake\"]\nproto = \"uci\"\n",
       "engine 'W': it seems to speak CECP, not UCI: it wrote \"tellics say Fake\" during the UCI "
       "handshake; set proto = \"cecp\" for this engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_spec("games = 2\n[[engine]]\nname = \"W\"\ncmd = \"" + kFakeEngine + "\"\n" + c.engine +
               "tc = \"60+1\"\n" + engine_toml("Fake", kFakeEngine, ""));
    Outcome failed = run({"spec.toml", "--fresh"});
    EXPECT_EQ(failed.status, 0);
    EXPECT_NE(failed.err.find("warning: engine W start: " + c.error + "\n"), std::string::npos)
        << failed.err;
    const std::string log = slurp(dir_ / "vantorelle-out" / "events.jsonl");
    EXPECT_EQ(log.find("\"game_started\""), std::string::npos) << log;
  }
}

// A run whose engines failed to start before any game may start over: the corrected
// specification starts again in the same directory without --fresh, and the failed run's log is
// archived, not lost. Once a game has been played the directory is refused again.
TEST_F(RunCommandTest, AStartThatFailedBeforeAnyGameIsStartedAgainWithTheCorrectedSpecification) {
  const std::string fake = engine_toml("Fake", kFakeEngine, "");
  write_spec("games = 2\n[[engine]]\nname = \"W\"\ncmd = \"" + kFakeEngine +
             "\"\nargs = [\"--hello\", \"id name W\"]\nproto = \"cecp\"\ntc = \"60+1\"\n" + fake);
  Outcome failed = run({"spec.toml"});
  ASSERT_EQ(failed.status, 0) << failed.err;
  EXPECT_TRUE(failed.err.ends_with(
      "once 'W' starts, continue the tournament with: vantorelle resume vantorelle-out; as no "
      "game was played, a corrected specification may also be run again in its place\n"))
      << failed.err;
  const fs::path out = dir_ / "vantorelle-out";
  const std::string failed_log = slurp(out / "events.jsonl");
  ASSERT_NE(failed_log.find("\"engine_error\""), std::string::npos) << failed_log;

  write_spec("games = 2\n" + engine_toml("W", kFakeEngine, "") + fake);
  Outcome started = run({"spec.toml"});
  ASSERT_EQ(started.status, 0) << started.err;
  EXPECT_TRUE(
      started.out.starts_with("The previous run in vantorelle-out ended before any game "
                              "was played; starting again with this specification\n"
                              "Archived the previous event log to vantorelle-out/events-"))
      << started.out;
  // The key, not the word: the engine's path may hold "cecp" too.
  EXPECT_EQ(slurp(out / "config.toml").find("proto = \"cecp\""), std::string::npos);
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().filename().string().starts_with("events-")) archives.push_back(entry.path());
  }
  ASSERT_EQ(archives.size(), 1u);
  EXPECT_EQ(slurp(archives[0]), failed_log);

  // The games of the second run are kept: without its last record it can be resumed, and a run
  // without --fresh is refused.
  std::string log = slurp(out / "events.jsonl");
  log.pop_back();
  std::ofstream(out / "events.jsonl", std::ios::trunc) << log.substr(0, log.rfind('\n') + 1);
  Outcome refused = run({"spec.toml"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("holds an unfinished tournament that can still be resumed"),
            std::string::npos)
      << refused.err;
}

// A Chess960 tournament from a file of Chess960 positions: the engines are told the game is
// Chess960, castling is the king taking its rook (e1g1 with the rook on g1), and the record says
// so. Engines that castle whenever they may castle at once in both positions.
TEST_F(RunCommandTest, Chess960PositionsFromAFileArePlayedAsChess960) {
  const std::string kings_beside_rooks =
      "nrbqk1rn/pppp1ppp/8/2b1p3/2B1P3/8/PPPP1PPP/NRBQK1RN w GBgb - 2 3";
  std::ofstream(dir_ / "c960.epd") << kings_beside_rooks << "\n"
                                   << "rk2r1n1/ppp2ppp/8/8/8/8/PPP2PPP/RK2R1N1 b EAea - 0 9\n";
  // A clock no loaded machine can run out: every castling move gets played.
  const std::string castler =
      "cmd = \"" + kFakeEngine + "\"\nargs = [\"--castle-first\"]\ntc = \"60+1\"\n";
  write_spec("variant = \"chess960\"\ngames = 4\nmaxmoves = 12\n[[engine]]\nname = \"A\"\n" +
             castler + "[[engine]]\nname = \"B\"\n" + castler +
             "[openings]\nfile = \"c960.epd\"\n[output]\npgn = \"games.pgn\"\ndebug = true\n");
  Outcome played = run({"spec.toml"});
  ASSERT_EQ(played.status, 0) << played.err;

  const std::string pgn = slurp(dir_ / "games.pgn");
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(pgn, "[Variant \"Fischerandom\"]"), 4u) << pgn;
  EXPECT_EQ(count(pgn, "[FEN \"" + kings_beside_rooks + "\"]"), 2u) << pgn;
  // Both sides castle on their first move, short in the first position and long in the second.
  EXPECT_EQ(count(pgn, " O-O {"), 4u) << pgn;
  EXPECT_EQ(count(pgn, " O-O-O {"), 4u) << pgn;
  EXPECT_EQ(count(pgn, "rules infraction"), 0u) << pgn;
  const std::string log = slurp(dir_ / "vantorelle-out" / "events.jsonl");
  EXPECT_EQ(log.find("\"engine_error\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"uci\":\"e1g1\""), std::string::npos) << log;

  for (const auto& transcript : fs::directory_iterator(dir_ / "vantorelle-out" / "transcripts")) {
    EXPECT_NE(slurp(transcript.path()).find(">> setoption name UCI_Chess960 value true"),
              std::string::npos)
        << transcript.path();
  }
}

// An engine's principal variation reaches the PGN comments without a byte a strict reader
// refuses: NUL, other control characters, bytes that are not UTF-8 and braces are gone from the
// file, the words around them kept.
TEST_F(RunCommandTest, DirtyEngineTextLeavesThePgnStrict) {
  write_spec("games = 2\nmaxmoves = 6\n" + engine_toml("Dirty", kFakeEngine, "\"--dirty-pv\"") +
             engine_toml("Clean", kFakeEngine, "") +
             "[output]\npgn = \"games.pgn\"\npgn-pv = true\n");
  Outcome played = run({"spec.toml"});
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string pgn = slurp(dir_ / "games.pgn");
  const auto games = vantorelle::testing_pgn::read_strict_pgn(pgn);
  ASSERT_EQ(games.size(), 2u) << pgn;
  EXPECT_GE(games[0].moves.size(), 2u) << pgn;
  EXPECT_NE(pgn.find(" \uFFFD\uFFFDjunk(x)  end}"), std::string::npos) << pgn;
}

// Engines whose names differ only in characters a file name cannot keep still write a transcript
// each; an engine whose name is its own keeps its readable file name.
TEST_F(RunCommandTest, EnginesWithNamesAlikeWriteTranscriptsOfTheirOwn) {
  write_spec("format = \"round-robin\"\ngames = 2\nmaxmoves = 4\n" +
             engine_toml("x y", kFakeEngine, "\"--name\", \"first\"") +
             engine_toml("x_y", kFakeEngine, "\"--name\", \"second\"") +
             engine_toml("Solo", kFakeEngine, "") + "[output]\ndebug = true\n");
  Outcome played = run({"spec.toml"});
  ASSERT_EQ(played.status, 0) << played.err;
  const fs::path transcripts = dir_ / "vantorelle-out" / "transcripts";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(transcripts)) {
    files.push_back(entry.path().filename().string());
  }
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<std::string>{"Solo-worker0.log", "x_y.0-worker0.log",
                                             "x_y.1-worker0.log"}));
  const std::string first = slurp(transcripts / "x_y.0-worker0.log");
  const std::string second = slurp(transcripts / "x_y.1-worker0.log");
  EXPECT_NE(first.find("id name first"), std::string::npos) << first;
  EXPECT_EQ(first.find("id name second"), std::string::npos) << first;
  EXPECT_NE(second.find("id name second"), std::string::npos) << second;
  EXPECT_EQ(second.find("id name first"), std::string::npos) << second;
}

// The lines of a log that name a game's end, "game number: white-black" in log order.
std::vector<std::string> game_pairings(const std::string& log) {
  const std::regex ended(
      R"re("type":"game_ended".*"game":([0-9]+).*"white":"([^"]*)","black":"([^"]*)")re");
  std::vector<std::string> pairings;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, ended)) {
      pairings.push_back(m[1].str() + ": " + m[2].str() + "-" + m[3].str());
    }
  }
  std::ranges::sort(pairings);
  return pairings;
}

// A FIDE Dutch Swiss whose pairing program finds no pairing for any round: the built-in pairer
// pairs each, and each warning is printed and logged once. The program names its input file,
// whose name holds the process id; the warning reads the same in every run. A resumed run pairs
// the same rounds and warns only of what its log holds no warning of: cut after the third game,
// round 2 holds one and round 3 was not yet paired; cut after round 3's warning, before its first
// game, all three were said.
TEST_F(RunCommandTest, DutchRoundsBbpPairingsRefusesArePairedBuiltInAndWarnedOnce) {
  std::ofstream(dir_ / "refuse") << "err No valid pairing exists for \\P\\n\nexit 1\n";
  std::string spec =
      "format = \"swiss\"\npairing-system = \"fide-dutch-2026\"\n"
      "pairing-engine = \"" VANTORELLE_TOOL_FAKE_BBP
      "\"\n"
      "rounds = 3\ngames = 1\nrepeat = false\nmaxmoves = 3\n";
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) {
    spec += engine_toml(name, kFakeEngine, "");
  }
  write_spec(spec);
  const std::string setup =
      "export VANTORELLE_FAKE_BBP_SCRIPT=\"" + (dir_ / "refuse").string() + "\"";
  Outcome done = vantorelle::e2e::run_program({"run", "spec.toml"}, dir_, 120s, setup);
  ASSERT_EQ(done.status, 0) << done.err;
  auto warning = [](int round) {
    return fmt::format(
        "bbpPairings rejected round {0} (exit 1): No valid pairing exists for the TRF file of "
        "round {0}; the built-in FIDE Dutch pairer pairs round {0} instead",
        round);
  };
  const fs::path log_path = dir_ / "vantorelle-out" / "events.jsonl";
  const std::string log = slurp(log_path);
  for (int round = 1; round <= 3; ++round) {
    EXPECT_EQ(vantorelle::e2e::count_of(done.err, "warning: " + warning(round) + "\n"), 1u)
        << done.err;
    EXPECT_EQ(vantorelle::e2e::count_of(
                  log, "\"action\":\"pairing-warning\",\"reason\":\"" + warning(round) + "\""),
              1u);
  }
  const std::vector<std::string> undisturbed = game_pairings(log);
  ASSERT_EQ(undisturbed.size(), 6u) << log;

  const struct {
    std::string mark;  // the cut log ends with the line that holds it for the `times`th time
    int times;
    std::string resumed_err;
  } cuts[] = {
      {"\"type\":\"game_ended\"", 3, "warning: " + warning(3) + "\n"},
      {warning(3), 1, ""},
  };
  for (const auto& c : cuts) {
    std::string cut;
    std::istringstream lines(log);
    int seen = 0;
    for (std::string line; seen < c.times && std::getline(lines, line);) {
      cut += line + "\n";
      if (line.find(c.mark) != std::string::npos) ++seen;
    }
    ASSERT_EQ(seen, c.times) << c.mark;
    std::ofstream(log_path, std::ios::trunc) << cut;
    Outcome resumed = vantorelle::e2e::run_program({"resume", "vantorelle-out"}, dir_, 120s, setup);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(vantorelle::e2e::without_load_lines(resumed.err), c.resumed_err) << c.mark;
    const std::string after = slurp(log_path);
    EXPECT_EQ(game_pairings(after), undisturbed);
    for (int round = 1; round <= 3; ++round) {
      EXPECT_EQ(vantorelle::e2e::count_of(after, warning(round)), 1u) << round;
    }
  }
}

// Every search of a real engine records the CPU its engine used, beside its nodes: the engine's
// own process, and the engine a wrapper runs as its child alike (the wrapper itself only waits).
// A search of real work used some, and no more than its wall time allows an engine that searches
// in one thread.
TEST_F(RunCommandTest, EverySearchRecordsTheCpuItsEngineUsed) {
  if (!fs::exists("/usr/games/stockfish")) GTEST_SKIP();
  const std::string limits = "depth = 6\nstart-timeout = 60000\n";
  write_spec(
      "games = 2\nmaxmoves = 4\n"
      "[[engine]]\nname = \"Direct\"\ncmd = \"/usr/games/stockfish\"\n" +
      limits +
      "[[engine]]\nname = \"Wrapped\"\ncmd = \"/bin/sh\"\n"
      "args = [\"-c\", \"/usr/games/stockfish; exit\"]\n" +
      limits);
  Outcome done = run({"spec.toml"});
  ASSERT_EQ(done.status, 0) << done.err;

  std::map<std::uint64_t, std::array<std::string, 2>> players;
  std::map<std::string, int> searches;
  std::istringstream lines(slurp(dir_ / "vantorelle-out" / "events.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    auto logged = vantorelle::decode_logged_event(line);
    ASSERT_TRUE(logged) << line;
    if (const auto* start = std::get_if<vantorelle::GameStarted>(&logged->event)) {
      players[start->game] = {start->white, start->black};
    }
    const auto* move = std::get_if<vantorelle::MovePlayed>(&logged->event);
    if (!move || !move->eval) continue;
    SCOPED_TRACE(line);
    const std::string& engine = players[move->game][static_cast<std::size_t>(move->side)];
    ASSERT_TRUE(move->eval->cpu_us);
    const std::uint64_t cpu_us = *move->eval->cpu_us;
    EXPECT_LE(cpu_us, 2 * move->ms_used * 1000 + 100'000);
    if (move->eval->nodes.value_or(0) < 500) continue;
    EXPECT_GE(cpu_us, 50U);
    ++searches[engine];
  }
  EXPECT_GT(searches["Direct"], 0);
  EXPECT_GT(searches["Wrapped"], 0);
}

}  // namespace
