// Foreign command lines whose meaning shows only in play, run with the fake engine: a failing
// engine without -recover, the SPRT's game cap taken from the rounds, colours and rounds across
// rounds, -each over -engine, and the draw and resign rules of each program, with fake engines
// that report scripted scores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

const std::string kFake = VANTORELLE_TOOL_FAKE_ENGINE;

using vantorelle::e2e::count_of;
using vantorelle::e2e::without_load_lines;

size_t games_ended(const std::string& log) {
  return count_of(log, "\"type\":\"game_ended\"");
}

class ForeignPlay : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() /
           ("vantorelle-foreign-play-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `vantorelle COMMAND LINE` in a fresh directory of the test.
  Outcome run(const std::string& command, std::vector<std::string> line) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    line.insert(line.begin(), command);
    return vantorelle::e2e::run_program(std::move(line), dir_, 120s);
  }

  std::string out_file(const std::string& name) const {
    return slurp(dir_ / "vantorelle-out" / name);
  }

  fs::path dir_;
};

// Engine B crashes on its third search; the line asks for eight games.
enum class Recover { Off, On };

std::vector<std::string> crashing_line(Recover recover) {
  std::vector<std::string> line = {"-engine", "cmd=" + kFake,   "name=A", "-engine", "cmd=" + kFake,
                                   "name=B",  "arg=--crash-at", "arg=3",  "-each",   "proto=uci",
                                   "tc=inf",  "depth=1",        "-games", "2",       "-rounds",
                                   "4",       "-maxmoves",      "20"};
  if (recover == Recover::On) line.push_back("-recover");
  return line;
}

TEST_F(ForeignPlay, WithoutRecoverAnEngineFailureEndsTheTournament) {
  for (const std::string command : {"cutechess", "fastchess"}) {
    SCOPED_TRACE(command);
    Outcome stopped = run(command, crashing_line(Recover::Off));
    const std::string log = out_file("events.jsonl");
    EXPECT_GE(games_ended(log), 1u) << log;
    EXPECT_LT(games_ended(log), 8u) << log;
    // Named by the closing line and by the stop-cause line under it, and nowhere else.
    EXPECT_EQ(count_of(stopped.out + stopped.err, "engine-failure"), 2u)
        << stopped.out << stopped.err;
    EXPECT_NE(stopped.out.find("Tournament ended (engine-failure): "), std::string::npos)
        << stopped.out;
    EXPECT_NE(stopped.err.find("stop cause: engine-failure\n"), std::string::npos) << stopped.err;
    if (command == "fastchess") {
      EXPECT_EQ(stopped.status, 1);
      EXPECT_TRUE(stopped.err.ends_with(
          "Error: fastchess: an engine failed and no -recover option is set; the tournament was "
          "stopped\n"))
          << stopped.err;
    } else {
      EXPECT_EQ(stopped.status, 0) << stopped.err;
    }
    // The stop is final, unlike a stop for an engine that could not start.
    Outcome resumed = vantorelle::e2e::run_program({"resume", "vantorelle-out"}, dir_, 120s);
    EXPECT_EQ(resumed.status, 1);
    EXPECT_NE(resumed.err.find("Error: this tournament already finished; nothing to resume\n  "
                               "its result (engine-failure):\n"),
              std::string::npos)
        << resumed.err;

    Outcome recovered = run(command, crashing_line(Recover::On));
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(games_ended(out_file("events.jsonl")), 8u);
  }
}

// An engine slower to start than -startup-ms allows stops the run, -recover or not: the line ends
// naming the cause and the option that gives it longer, and so does the engine's warning.
TEST_F(ForeignPlay, AnEngineSlowToStartIsToldOfStartupMs) {
  Outcome stopped =
      run("fastchess", {"-engine", "cmd=" + kFake, "name=A", "-engine", "cmd=" + kFake, "name=B",
                        "-each", "proto=uci", "arg=--start-delay", "arg=5000", "tc=inf", "depth=1",
                        "-startup-ms", "200", "-recover"});
  EXPECT_EQ(stopped.status, 1) << stopped.err;
  EXPECT_NE(stopped.err.find("within `-startup-ms` (200 ms)"), std::string::npos) << stopped.err;
  EXPECT_EQ(stopped.err.find("start-timeout"), std::string::npos) << stopped.err;
  const std::regex error(
      "Error: fastchess: engine '[AB]' did not start in time: it did not finish its start-up "
      "handshake within 200 ms, and the tournament was stopped; if it is slow to start, give it "
      "longer with -startup-ms \\(for example -startup-ms 400\\)\n$");
  EXPECT_TRUE(std::regex_search(stopped.err, error)) << stopped.err;
}

// Waits out cutechess-cli's 35 s for an engine to start.
class SlowForeignPlay : public ForeignPlay {};

// A cutechess-cli line has no option that gives an engine longer to start: it is told what does,
// not to raise a key the line cannot set.
TEST_F(SlowForeignPlay, AnEngineSlowToStartOnACutechessLineIsToldWhatGivesItLonger) {
  Outcome stopped =
      run("cutechess",
          {"-engine", "cmd=" + kFake, "name=A", "-engine", "cmd=" + kFake, "name=B", "-each",
           "proto=uci", "arg=--start-delay", "arg=60000", "tc=inf", "depth=1", "-games", "2"});
  EXPECT_NE(stopped.err.find("within `start-timeout` (35000 ms): no uciok came, and it wrote "
                             "nothing; if it is slow to start, print the line as a specification "
                             "(vantorelle cutechess --print-config followed by the same line) "
                             "into a file, raise `start-timeout` in it and run it with "
                             "`vantorelle run FILE`, as a cutechess-cli line cannot set it"),
            std::string::npos)
      << stopped.err;
  EXPECT_EQ(stopped.err.find("raise `start-timeout`;"), std::string::npos) << stopped.err;
}

// Equal engines draw every game by the move limit, so the test never decides: it ends where the
// line's rounds end instead of at a budget of its own.
TEST_F(ForeignPlay, SprtEndsWhereTheRoundsEnd) {
  const std::vector<std::string> engines = {"-engine",      "cmd=" + kFake,
                                            "name=A",       "-engine",
                                            "cmd=" + kFake, "name=B",
                                            "-each",        "proto=uci",
                                            "tc=inf",       "depth=1",
                                            "-maxmoves",    "3",
                                            "-rounds",      "3"};
  std::vector<std::string> cutechess = engines;
  cutechess.insert(cutechess.end(), {"-games", "2", "-repeat", "-sprt", "elo0=0", "elo1=5",
                                     "alpha=0.05", "beta=0.05"});
  std::vector<std::string> fastchess = engines;
  fastchess.insert(fastchess.end(), {"-sprt", "elo0=0", "elo1=5"});
  for (const auto& [command, line] :
       {std::pair{"cutechess", cutechess}, std::pair{"fastchess", fastchess}}) {
    SCOPED_TRACE(command);
    Outcome ran = run(command, line);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(games_ended(out_file("events.jsonl")), 6u);
    EXPECT_NE(out_file("config.toml").find("max-games = 6\n"), std::string::npos);
    // The rounds cap the test: no word of them having no effect.
    EXPECT_EQ(ran.err.find("no effect"), std::string::npos) << ran.err;
  }
}

// The White and Black players and the Round tag of every game of a PGN file, in file order.
std::vector<std::string> white_black_round(const std::string& pgn) {
  std::vector<std::string> games;
  std::string round;
  std::string white;
  std::string black;
  for (size_t at = 0; at < pgn.size();) {
    const size_t end = std::min(pgn.find('\n', at), pgn.size());
    const std::string line = pgn.substr(at, end - at);
    at = end + 1;
    auto tag = [&](const std::string& name) {
      const std::string head = "[" + name + " \"";
      return line.starts_with(head) ? line.substr(head.size(), line.size() - head.size() - 2)
                                    : std::string();
    };
    if (!tag("Round").empty()) round = tag("Round");
    if (!tag("White").empty()) white = tag("White");
    if (!tag("Black").empty()) black = tag("Black");
    if (!tag("Result").empty()) games.push_back(white + "-" + black + " " + round);
  }
  return games;
}

// Colours and round numbers show in play: a cutechess-cli round robin of three with one game an
// encounter gives each two engines alternate colours from one cycle to the next, and a fastchess
// match of one game a round alternates game by game.
TEST_F(ForeignPlay, ColoursAndRoundsAcrossRoundsAreThePeers) {
  const std::vector<std::string> each = {"-each",     "proto=uci", "tc=inf", "depth=1",
                                         "-maxmoves", "2",         "-games", "1"};
  std::vector<std::string> cutechess = {
      "-engine",      "cmd=" + kFake, "name=A",  "-engine", "cmd=" + kFake, "name=B",   "-engine",
      "cmd=" + kFake, "name=C",       "-rounds", "2",       "-pgnout",      "games.pgn"};
  cutechess.insert(cutechess.end(), each.begin(), each.end());
  Outcome round_robin = run("cutechess", cutechess);
  ASSERT_EQ(round_robin.status, 0) << round_robin.err;
  EXPECT_EQ(white_black_round(slurp(dir_ / "games.pgn")),
            (std::vector<std::string>{"B-C 1", "A-C 2", "A-B 3", "C-B 4", "C-A 5", "B-A 6"}));
  std::vector<std::string> fastchess = {"-engine",      "cmd=" + kFake,  "name=A",  "-engine",
                                        "cmd=" + kFake, "name=B",        "-rounds", "4",
                                        "-pgnout",      "file=games.pgn"};
  fastchess.insert(fastchess.end(), each.begin(), each.end());
  Outcome match = run("fastchess", fastchess);
  ASSERT_EQ(match.status, 0) << match.err;
  EXPECT_EQ(white_black_round(slurp(dir_ / "games.pgn")),
            (std::vector<std::string>{"A-B 1", "B-A 2", "A-B 3", "B-A 4"}));
}

// A cutechess-cli pyramid brings in one engine after another, the newcomer White first, one round
// per newcomer; a knockout of engines that only draw stops 20 games after its -games.
TEST_F(ForeignPlay, CutechessPyramidAndKnockoutPlayAsTheirBracketsSay) {
  const std::vector<std::string> each = {"-each",     "proto=uci", "tc=inf",  "depth=1",
                                         "-maxmoves", "2",         "-pgnout", "games.pgn"};
  std::vector<std::string> pyramid = {
      "-engine",      "cmd=" + kFake, "name=A",      "-engine", "cmd=" + kFake, "name=B", "-engine",
      "cmd=" + kFake, "name=C",       "-tournament", "pyramid", "-games",       "2"};
  pyramid.insert(pyramid.end(), each.begin(), each.end());
  Outcome played = run("cutechess", pyramid);
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(white_black_round(slurp(dir_ / "games.pgn")),
            (std::vector<std::string>{"B-A 1", "A-B 1", "C-A 2", "A-C 2", "C-B 2", "B-C 2"}));
  std::vector<std::string> knockout = {"-engine",      "cmd=" + kFake, "name=A",      "-engine",
                                       "cmd=" + kFake, "name=B",       "-tournament", "knockout"};
  knockout.insert(knockout.end(), each.begin(), each.end());
  Outcome drawn = run("cutechess", knockout);
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(white_black_round(slurp(dir_ / "games.pgn")).size(), 21U);
}

// -each comes after -engine: both engines search to the depth it gives.
TEST_F(ForeignPlay, EachOverridesTheEngines) {
  for (const std::string command : {"cutechess", "fastchess"}) {
    SCOPED_TRACE(command);
    Outcome ran = run(command, {"-engine", "cmd=" + kFake, "name=A", "depth=3", "-engine",
                                "cmd=" + kFake, "name=B", "-each", "proto=uci", "tc=inf", "depth=6",
                                "-games", "1", "-rounds", "1", "-maxmoves", "2", "-debug", "all"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    for (const std::string engine : {"A", "B"}) {
      const std::string transcript = out_file("transcripts/" + engine + "-worker0.log");
      EXPECT_NE(transcript.find(">> go depth 6\n"), std::string::npos) << transcript;
      EXPECT_EQ(transcript.find("go depth 3"), std::string::npos) << transcript;
    }
  }
}

// Five rounds of a fastchess line on a suite of four openings: the fifth round reuses the first
// opening. The warning comes when that game is played, so a run stopped earlier gives none.
TEST_F(ForeignPlay, TheWrapWarningComesWithTheGameThatReusesAnOpening) {
  const std::string wrap = "warning: opening suite exhausted after 4 entries; wrapping\n";
  const std::string book =
      "file=" + (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / "openings.epd").string();
  std::vector<std::string> line = crashing_line(Recover::Off);
  line.insert(line.end(), {"-openings", book, "-rounds", "5"});
  Outcome stopped = run("fastchess", line);
  EXPECT_LT(games_ended(out_file("events.jsonl")), 9u);
  EXPECT_EQ(stopped.err.find(wrap), std::string::npos) << stopped.err;

  line.push_back("-recover");
  Outcome played = run("fastchess", line);
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(games_ended(out_file("events.jsonl")), 10u);
  const size_t at = played.err.find(wrap);
  EXPECT_NE(at, std::string::npos) << played.err;
  EXPECT_EQ(played.err.find(wrap, at + 1), std::string::npos) << played.err;
}

// The opening of each game the log started, by game number.
std::map<std::string, std::string> openings_by_game(const std::string& log) {
  std::map<std::string, std::string> openings;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"type\":\"game_started\"") == std::string::npos) continue;
    const size_t at = line.find("\"opening\":");
    const size_t game = line.find("\"game\":");
    if (at == std::string::npos || game == std::string::npos) continue;
    openings[line.substr(game + 7, line.find(',', game) - game - 7)] =
        line.substr(at, line.find('}', at) - at);
  }
  return openings;
}

// cutechess-cli's policy=round takes a new opening each round of a match, both games of a round
// sharing it; a run resumed after its third game takes the same openings for the rest.
TEST_F(ForeignPlay, RoundPolicyPlaysAnOpeningEachRoundAndResumesAlike) {
  const std::string book =
      "file=" + (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / "three_openings.pgn").string();
  std::vector<std::string> line = {"-engine", "cmd=" + kFake, "name=A",
                                   "-engine", "cmd=" + kFake, "name=B"};
  line.insert(line.end(), {"-each", "proto=uci", "tc=inf", "depth=1", "-maxmoves", "2", "-games",
                           "2", "-rounds", "3", "-repeat"});
  line.insert(line.end(), {"-openings", book, "format=pgn", "order=sequential", "policy=round"});
  Outcome played = run("cutechess", line);
  ASSERT_EQ(played.status, 0) << played.err;
  const std::string log = out_file("events.jsonl");
  const std::map<std::string, std::string> openings = openings_by_game(log);
  ASSERT_EQ(openings.size(), 6U) << log;
  EXPECT_EQ(openings.at("1"), openings.at("2"));
  EXPECT_EQ(openings.at("3"), openings.at("4"));
  EXPECT_EQ(openings.at("5"), openings.at("6"));
  EXPECT_EQ((std::set<std::string>{openings.at("1"), openings.at("3"), openings.at("5")}).size(),
            3U)
      << log;
  EXPECT_NE(openings.at("3").find("\"san_line\":\"d4 d5\""), std::string::npos) << openings.at("3");

  // Cut back to the end of the third game, the log holds a run that can be resumed.
  size_t at = 0;
  for (int ended = 0; ended < 3; ++ended) {
    at = log.find("\"type\":\"game_ended\"", at);
    ASSERT_NE(at, std::string::npos);
    at = log.find('\n', at) + 1;
  }
  std::ofstream(dir_ / "vantorelle-out" / "events.jsonl", std::ios::trunc) << log.substr(0, at);
  Outcome resumed =
      vantorelle::e2e::run_program({"resume", "vantorelle-out"}, dir_, std::chrono::seconds(120));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(openings_by_game(out_file("events.jsonl")), openings);
}

// What validate would warn of is said before the games, once, naming the options of the line: a
// fixed move time without a margin loses on time at the usual overrun.
TEST_F(ForeignPlay, ThePreflightsWarningsAreToldInTheTermsOfTheLine) {
  const std::vector<std::string> line = {
      "-engine",   "cmd=" + kFake, "name=A", "-engine", "cmd=" + kFake, "name=B", "-each",
      "proto=uci", "st=0.5",       "-games", "1",       "-maxmoves",    "3"};
  for (const std::string command : {"cutechess", "fastchess"}) {
    SCOPED_TRACE(command);
    const std::string tool = command == "cutechess" ? "cutechess-cli" : "fastchess";
    Outcome played = run(command, line);
    EXPECT_EQ(played.status, 0) << played.err;
    // The line's -each reaches every -engine, which the warning names.
    const std::string warning = "warning: " + tool +
                                ": -engine #1 timemargin: engine 'A': `st` gives 500 ms a move and "
                                "no `timemargin`: engines usually answer 1 to 5 ms after their "
                                "move time, and each such move loses on time\n";
    EXPECT_EQ(count_of(played.err, warning), 1u) << played.err;
    EXPECT_EQ(count_of(without_load_lines(played.err), "warning: "), 2u) << played.err;
  }
}

// A translated line cannot take --fresh: the way to start over that it is shown goes through a
// printed specification.
TEST_F(ForeignPlay, AnUnfinishedRunSaysHowToResumeOrStartOver) {
  const std::vector<std::string> line = {"-engine",      "cmd=" + kFake, "name=A",    "-engine",
                                         "cmd=" + kFake, "name=B",       "-each",     "proto=uci",
                                         "tc=inf",       "depth=1",      "-maxmoves", "2"};
  Outcome first = run("cutechess", line);
  ASSERT_EQ(first.status, 0) << first.err;
  // Without its last record the log holds a tournament that can still be resumed.
  const fs::path log = dir_ / "vantorelle-out" / "events.jsonl";
  std::string records = slurp(log);
  records.pop_back();
  std::ofstream(log, std::ios::trunc) << records.substr(0, records.rfind('\n') + 1);
  std::vector<std::string> again = line;
  again.insert(again.begin(), "cutechess");
  Outcome refused = vantorelle::e2e::run_program(again, dir_);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: config error: vantorelle-out holds an unfinished tournament that can still be "
            "resumed\n"
            "  resume it:      vantorelle resume vantorelle-out\n"
            "  or start over:  print the line as a specification (vantorelle cutechess "
            "--print-config followed by the same line) into a file, then run it with `vantorelle "
            "run FILE --fresh`\n"
            "  or choose another output directory\n");
}

// The text of a string member `key` of a JSON line, or of a number member when `quoted` is false.
std::string member_text(const std::string& line, const std::string& key, bool quoted) {
  const std::string head = "\"" + key + "\":" + (quoted ? "\"" : "");
  const size_t at = line.find(head);
  if (at == std::string::npos) return "";
  const size_t from = at + head.size();
  const size_t end = quoted ? line.find('"', from) : line.find_first_of(",}", from);
  return line.substr(from, end - from);
}

// One game as its game_ended event tells it.
struct EndedGame {
  std::string white;
  std::string reason;
  std::string outcome;
  std::string plies;
  friend bool operator==(const EndedGame&, const EndedGame&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EndedGame& g) {
    return out << g.white << " White, " << g.outcome << " by " << g.reason << " after " << g.plies
               << " plies";
  }
};

std::vector<EndedGame> ended_games(const std::string& log) {
  std::vector<EndedGame> games;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"type\":\"game_ended\"") == std::string::npos) continue;
    games.push_back({member_text(line, "white", true), member_text(line, "reason", true),
                     member_text(line, "outcome", true), member_text(line, "plies", false)});
  }
  return games;
}

// The games a translated line played, as its game_ended events tell them.
class ForeignAdjudication : public ForeignPlay {
 protected:
  std::vector<EndedGame> games_of(const std::string& command, std::vector<std::string> line) {
    Outcome ran = run(command, std::move(line));
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ended_games(out_file("events.jsonl"));
  }
};

// Engines A and B, each with its own fake-engine arguments and both with `each`, one game of each
// colour, and the rest of the line.
std::vector<std::string> line_of(const std::string& command, std::vector<std::string> a_args,
                                 std::vector<std::string> b_args, std::vector<std::string> rest,
                                 std::vector<std::string> each = {"tc=inf", "depth=1"}) {
  std::vector<std::string> line = {"-engine", "cmd=" + kFake, "name=A"};
  for (const std::string& arg : a_args) line.push_back("arg=" + arg);
  line.insert(line.end(), {"-engine", "cmd=" + kFake, "name=B"});
  for (const std::string& arg : b_args) line.push_back("arg=" + arg);
  line.insert(line.end(), {"-each", "proto=uci"});
  line.insert(line.end(), each.begin(), each.end());
  line.insert(line.end(), {"-games", "2"});
  if (command == "fastchess") line.insert(line.end(), {"-rounds", "1"});
  line.insert(line.end(), rest.begin(), rest.end());
  return line;
}

// Both programs start their run of quiet moves again at a pawn move or a capture and count that
// very move. From the opening, White's king steps aside, Black's king takes the knight and White's
// king steps again, each scored 0.13: the capture and the move after it make the two-ply run of
// movecount=1, so the game is drawn on ply 3 (counting the capture as nothing would wait for
// ply 4).
TEST_F(ForeignAdjudication, TheMoveThatStartsTheQuietRunAgainCountsInIt) {
  const std::string opening =
      (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / "capture_on_move_one.epd").string();
  for (const std::string command : {"cutechess", "fastchess"}) {
    SCOPED_TRACE(command);
    const auto games =
        games_of(command, line_of(command, {}, {},
                                  {"-openings", "file=" + opening, "format=epd", "-draw",
                                   "movenumber=1", "movecount=1", "score=20", "-maxmoves", "40"}));
    EXPECT_EQ(games, (std::vector<EndedGame>{{"A", "draw_adjudication", "draw", "3"},
                                             {"B", "draw_adjudication", "draw", "3"}}));
    EXPECT_NE(out_file("events.jsonl").find("\"ply\":2,\"side\":\"black\",\"uci\":\"e8d7\""),
              std::string::npos);
  }
}

// cutechess-cli adjudicates draws only from a move number above 0; fastchess counts from the
// first move.
TEST_F(ForeignAdjudication, CutechessMoveNumberZeroTurnsDrawAdjudicationOff) {
  const std::vector<std::string> draw = {"-draw",    "movenumber=0", "movecount=1",
                                         "score=50", "-maxmoves",    "5"};
  const auto cutechess = games_of("cutechess", line_of("cutechess", {}, {}, draw));
  ASSERT_EQ(cutechess.size(), 2u);
  for (const EndedGame& game : cutechess) EXPECT_EQ(game.reason, "max_moves") << game;
  const auto fastchess = games_of("fastchess", line_of("fastchess", {}, {}, draw));
  ASSERT_EQ(fastchess.size(), 2u);
  for (const EndedGame& game : fastchess) {
    EXPECT_EQ(game.reason, "draw_adjudication") << game;
    EXPECT_EQ(game.plies, "2") << game;
  }
}

// A sees itself mated from its second move on: both programs count its mate scores as losing
// moves, so it resigns on its fourth move with either colour.
TEST_F(ForeignAdjudication, LosingMateScoresCountTowardResignation) {
  for (const std::string command : {"cutechess", "fastchess"}) {
    SCOPED_TRACE(command);
    const auto games =
        games_of(command, line_of(command, {"--scores", "0,m-8,m-7,m-6"}, {},
                                  {"-resign", "movecount=3", "score=1000", "-maxmoves", "30"}));
    EXPECT_EQ(games, (std::vector<EndedGame>{{"A", "resign_adjudication", "black_wins", "7"},
                                             {"B", "resign_adjudication", "white_wins", "8"}}));
  }
}

// Both engines see themselves winning for three moves each; then A sees itself lost. fastchess
// counts one run of plies of either side beyond the bound and resigns A at once; cutechess-cli
// needs A's own three losing moves with B's winning ones, two moves later.
TEST_F(ForeignAdjudication, FastchessTwoSidedResignationCountsOneRunOfBothSides) {
  const std::vector<std::string> a = {"--scores", "700,700,700,-700"};
  const std::vector<std::string> b = {"--scores", "700"};
  const std::vector<std::string> resign = {"-resign",       "movecount=3", "score=600",
                                           "twosided=true", "-maxmoves",   "20"};
  EXPECT_EQ(games_of("fastchess", line_of("fastchess", a, b, resign)),
            (std::vector<EndedGame>{{"A", "resign_adjudication", "black_wins", "7"},
                                    {"B", "resign_adjudication", "white_wins", "8"}}));
  EXPECT_EQ(games_of("cutechess", line_of("cutechess", a, b, resign)),
            (std::vector<EndedGame>{{"A", "resign_adjudication", "black_wins", "11"},
                                    {"B", "resign_adjudication", "white_wins", "12"}}));
}

// Each search reports +1.12 at depth 1, then stops on +0.50 as an upper bound at depth 2.
// fastchess records and judges +1.12, which is not quiet at score=60; cutechess-cli takes the
// last line, +0.50, and adjudicates the draw.
TEST_F(ForeignAdjudication, FastchessTakesTheLastExactScore) {
  const std::vector<std::string> scores = {"--scores", "112/50u"};
  const std::vector<std::string> draw = {"-draw",    "movenumber=1", "movecount=1",
                                         "score=60", "-maxmoves",    "5"};
  const auto fastchess = games_of("fastchess", line_of("fastchess", scores, scores, draw));
  ASSERT_EQ(fastchess.size(), 2u);
  for (const EndedGame& game : fastchess) EXPECT_EQ(game.reason, "max_moves") << game;
  std::string log = out_file("events.jsonl");
  EXPECT_NE(log.find("\"score_cp\":112,\"depth\":1,"), std::string::npos) << log;
  EXPECT_EQ(log.find("\"score_cp\":50,"), std::string::npos) << log;

  const auto cutechess = games_of("cutechess", line_of("cutechess", scores, scores, draw));
  ASSERT_EQ(cutechess.size(), 2u);
  for (const EndedGame& game : cutechess) EXPECT_EQ(game.reason, "draw_adjudication") << game;
  log = out_file("events.jsonl");
  EXPECT_NE(log.find("\"score_cp\":50,\"depth\":2,"), std::string::npos) << log;
}

// fastchess starts each clock at base plus one increment, so a control of an increment alone
// plays real games: the first move has the 10 s increment, and its clock holds both increments
// after it. cutechess-cli starts its clocks so too, yet takes no control without a base.
TEST_F(ForeignAdjudication, AControlOfAnIncrementAlonePlaysUnderFastchessOnly) {
  const std::vector<std::string> line =
      line_of("fastchess", {}, {}, {"-maxmoves", "4"}, {"tc=0+10"});
  const auto games = games_of("fastchess", line);
  ASSERT_EQ(games.size(), 2u);
  for (const EndedGame& game : games) EXPECT_EQ(game.reason, "max_moves") << game;
  const std::string log = out_file("events.jsonl");
  const size_t first_move = log.find("\"type\":\"move_played\"");
  ASSERT_NE(first_move, std::string::npos) << log;
  const std::string clock = member_text(log.substr(first_move), "clock_ms", false);
  EXPECT_GT(std::stoull(clock), 10000u) << log;

  const Outcome refused =
      run("cutechess", line_of("cutechess", {}, {}, {"-maxmoves", "4"}, {"tc=0+10"}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: cutechess-cli: -engine #1 tc=0+10: Invalid time control\n");
  EXPECT_FALSE(fs::exists(dir_ / "vantorelle-out" / "events.jsonl"));
}

// cutechess-cli ends a game once a trusted engine reports a mate score: A scores its first search
// 0 and its second a mate in 3, which wins at once, as White on ply 3 and as Black on ply 4.
// Without trust the games are played on to the move limit.
TEST_F(ForeignAdjudication, CutechessEndsAGameOnATrustedMateScore) {
  const std::vector<std::string> a_args = {"--scores", "0,m3"};
  const auto trusted = games_of("cutechess", line_of("cutechess", a_args, {}, {"-maxmoves", "5"},
                                                     {"tc=inf", "depth=1", "trust"}));
  EXPECT_EQ(trusted, (std::vector<EndedGame>{{"A", "resign_adjudication", "white_wins", "3"},
                                             {"B", "resign_adjudication", "black_wins", "4"}}));
  EXPECT_NE(out_file("events.jsonl").find("\"detail\":\"trusted mate score\""), std::string::npos);
  EXPECT_NE(out_file("config.toml").find("trust-rule = \"cutechess\"\n"), std::string::npos);
  const auto untrusted =
      games_of("cutechess", line_of("cutechess", a_args, {}, {"-maxmoves", "5"}));
  ASSERT_EQ(untrusted.size(), 2u);
  for (const EndedGame& game : untrusted) EXPECT_EQ(game.reason, "max_moves") << game;
}

// cutechess-cli judges the results a CECP engine claims: A claims a draw right after its third
// move, where no rule draws the game. Without trust A loses there, "Invalid result claim"; with
// trust the draw stands.
TEST_F(ForeignAdjudication, CutechessJudgesTheResultsACecpEngineClaims) {
  for (const bool trusted : {false, true}) {
    std::vector<std::string> line = {"-engine",
                                     "cmd=" + kFake,
                                     "name=A",
                                     "proto=xboard",
                                     "arg=--cecp",
                                     "arg=--claim",
                                     "arg=1/2-1/2 {Fake draw claim}",
                                     "arg=--claim-at",
                                     "arg=3"};
    if (trusted) line.push_back("trust");
    line.insert(line.end(), {"-engine", "cmd=" + kFake, "name=B", "proto=uci", "-each", "tc=inf",
                             "depth=1", "-maxmoves", "20"});
    const Outcome ran = run("cutechess", line);
    EXPECT_EQ(ran.status, 0) << ran.err;
    const EndedGame forfeit{"A", "resign_adjudication", "black_wins", "5"};
    const EndedGame drawn{"A", "draw_adjudication", "draw", "5"};
    EXPECT_EQ(ended_games(out_file("events.jsonl")),
              std::vector<EndedGame>{trusted ? drawn : forfeit});
    const std::string detail =
        trusted ? "trusted result claim: Fake draw claim" : "Invalid result claim";
    EXPECT_NE(out_file("events.jsonl").find("\"detail\":\"" + detail + "\""), std::string::npos);
    const std::string ending = trusted ? "1/2-1/2 {Fake draw claim}"
                                       : "0-1 {Black wins by adjudication: Invalid result claim}";
    EXPECT_NE(ran.out.find("(A vs B): " + ending + "\n"), std::string::npos) << ran.out;
    EXPECT_NE(out_file("config.toml").find("claim-rule = \"cutechess\"\n"), std::string::npos);
  }
}

// cutechess-cli keeps a draw a CECP engine claims while it thinks for the move it sends next, and
// reads then only the board's own result after that move: a draw by the rules plays the move and
// ends the game by that rule; anything else, a mate included, loses the claimant the game without
// the move, before the tables or the draw rule are asked. A trusted engine's claim is the result
// at once. A, the claimant, plays its moves or the fake engine's own; from the start position
// the knights shuffle until A's eighth move as Black repeats the position a third time, at ply 16.
// A "resign" A writes right after its sixth move ends the game there, after 12 plies, whenever it
// is read.
TEST_F(ForeignAdjudication, CutechessJudgesAClaimAsItsEngineWroteIt) {
  const auto cecp = [](std::vector<std::string> args) {
    std::vector<std::string> items = {"proto=xboard", "arg=--cecp"};
    for (const std::string& arg : args) items.push_back("arg=" + arg);
    return items;
  };
  const auto opening = [](const char* file) {
    return std::vector<std::string>{
        "-openings", "file=" + (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / file).string(),
        "format=epd"};
  };
  const std::string draw = "1/2-1/2 {Draw}";
  const auto claiming = [&](const char* at, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--claim", draw, "--claim-at", at, "--claim-first"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<std::string> tables = opening("rook_against_rook.epd");
  tables.insert(tables.end(), {"-tb", std::string(VANTORELLE_SHARED_FIXTURES) + "/syzygy",
                               "-tbpieces", "5"});
  struct Case {
    const char* name;
    std::vector<std::string> a;  // A's items
    bool a_white;
    std::vector<std::string> b;  // B's items
    std::vector<std::string> rest;
    EndedGame game;
    std::string ending;
    std::string termination;  // the PGN's Termination tag, empty for none
  };
  const std::vector<std::string> uci = {"proto=uci"};
  const std::string a_loses = "0-1 {Black wins by adjudication: Invalid result claim}";
  const std::string black_a_loses = "1-0 {White wins by adjudication: Invalid result claim}";
  const std::vector<Case> cases = {
      {"White's mating move", cecp(claiming("1", {"--moves", "a1a8"})), true, uci,
       opening("white_mates_in_one.epd"), {"A", "resign_adjudication", "black_wins", "0"},
       a_loses, "adjudication"},
      {"Black's mating move", cecp(claiming("1", {"--moves", "a8a1"})), false, uci,
       opening("black_mates_in_one.epd"), {"B", "resign_adjudication", "white_wins", "0"},
       black_a_loses, "adjudication"},
      {"a quiet move into a draw the tables hold", cecp(claiming("1", {"--moves", "a1b1"})), true,
       uci, tables, {"A", "resign_adjudication", "black_wins", "0"}, a_loses, "adjudication"},
      {"a move the draw rule draws on", cecp(claiming("1")), false, uci,
       {"-draw", "movenumber=1", "movecount=1", "score=20"},
       {"B", "resign_adjudication", "white_wins", "1"}, black_a_loses, "adjudication"},
      {"a move that draws nothing", cecp(claiming("7")), false, uci, {},
       {"B", "resign_adjudication", "white_wins", "13"}, black_a_loses, "adjudication"},
      {"a claim written as the opponent's move arrives",
       cecp({"--claim", draw, "--claim-at", "7", "--claim-on-move"}), false, uci, {},
       {"B", "resign_adjudication", "white_wins", "13"}, black_a_loses, "adjudication"},
      {"a trusted engine's claim", [&] {
         std::vector<std::string> items = cecp(claiming("3"));
         items.push_back("trust");
         return items;
       }(),
       false, uci, {}, {"B", "draw_adjudication", "draw", "5"}, "1/2-1/2 {Draw}", ""},
      {"Black's move that repeats the position a third time", cecp(claiming("8")), false, uci, {},
       {"B", "repetition", "draw", "16"}, "1/2-1/2 {Draw by 3-fold repetition}", ""},
      {"White's move that repeats the position a third time",
       cecp(claiming("5", {"--moves", "e2e4,g1f3,f3g1,g1f3,f3g1"})), true,
       cecp({"--moves", "g8f6,f6g8,g8f6,f6g8"}), {}, {"A", "repetition", "draw", "9"},
       "1/2-1/2 {Draw by 3-fold repetition}", ""},
      {"a resign after the move", cecp({"--claim", "resign", "--claim-at", "6"}), false, uci, {},
       {"B", "resignation", "white_wins", "12"}, "1-0 {Black resigns}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> a = {"-engine", "cmd=" + kFake, "name=A"};
    a.insert(a.end(), c.a.begin(), c.a.end());
    std::vector<std::string> b = {"-engine", "cmd=" + kFake, "name=B"};
    b.insert(b.end(), c.b.begin(), c.b.end());
    std::vector<std::string> line = c.a_white ? a : b;
    const std::vector<std::string>& second = c.a_white ? b : a;
    line.insert(line.end(), second.begin(), second.end());
    line.insert(line.end(), {"-each", "tc=inf", "depth=1", "-maxmoves", "30", "-pgnout", "g.pgn"});
    line.insert(line.end(), c.rest.begin(), c.rest.end());
    const Outcome ran = run("cutechess", line);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ended_games(out_file("events.jsonl")), std::vector<EndedGame>{c.game});
    const std::string players = c.a_white ? "(A vs B): " : "(B vs A): ";
    EXPECT_NE(ran.out.find(players + c.ending + "\n"), std::string::npos) << ran.out;
    const std::string pgn = slurp(dir_ / "g.pgn");
    EXPECT_NE(pgn.find("[PlyCount \"" + c.game.plies + "\"]\n"), std::string::npos) << pgn;
    const std::string termination =
        c.termination.empty() ? "[Termination " : "[Termination \"" + c.termination + "\"]\n";
    EXPECT_EQ(pgn.find(termination) != std::string::npos, !c.termination.empty()) << pgn;
  }
}

// cutechess-cli forfeits a CECP engine that answers its depth limit with a line whose first word
// starts with "Illegal" (Phalanx's "Illegal move: sd 1", "Illegal command: sd 1"), the result
// quoting the claim, and gives no win to an opponent with nothing but its king; GNU Chess's
// "Invalid move" and an "Error" answer are only warned of, and the games go on. A refuses, as
// White in the first game and as Black in the second, as the game is set up, before its first
// move whichever side it plays; the second opening leaves Black a bare king.
TEST_F(ForeignAdjudication, CutechessForfeitsOnlyAnIllegalAnswerToASetting) {
  const std::string bare =
      (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / "bare_black_king.epd").string();
  const std::string forfeits =
      "cutechess-cli's claim rule takes that for a claim that what it was sent is illegal, which "
      "forfeits the game\n";
  const std::string goes_on = "that setting does not reach it\n";
  struct Case {
    std::string refusal;
    std::string opening;  // empty: the start position
    std::vector<EndedGame> games;
    std::vector<std::string> endings;  // of the first game and of the second
  };
  const std::vector<Case> cases = {
      {"Illegal move",
       "",
       {{"A", "resign_adjudication", "black_wins", "0"},
        {"B", "resign_adjudication", "white_wins", "0"}},
       {"0-1 {Black wins by adjudication: white claims illegal move: sd 1}",
        "1-0 {White wins by adjudication: black claims illegal move: sd 1}"}},
      {"Illegal move",
       bare,
       {{"A", "resign_adjudication", "draw", "0"}, {"B", "resign_adjudication", "white_wins", "0"}},
       {"1/2-1/2 {Draw by adjudication: white claims illegal move: sd 1}",
        "1-0 {White wins by adjudication: black claims illegal move: sd 1}"}},
      {"Illegal command",
       "",
       {{"A", "resign_adjudication", "black_wins", "0"},
        {"B", "resign_adjudication", "white_wins", "0"}},
       {"0-1 {Black wins by adjudication: white claims illegal command: sd 1}",
        "1-0 {White wins by adjudication: black claims illegal command: sd 1}"}},
      {"Invalid move",
       "",
       {{"A", "max_moves", "draw", "4"}, {"B", "max_moves", "draw", "4"}},
       {"1/2-1/2 {Draw by maximum game length}", "1/2-1/2 {Draw by maximum game length}"}},
      {"Error (unknown command)",
       "",
       {{"A", "max_moves", "draw", "4"}, {"B", "max_moves", "draw", "4"}},
       {"1/2-1/2 {Draw by maximum game length}", "1/2-1/2 {Draw by maximum game length}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal + " " + c.opening);
    std::vector<std::string> line = {"-engine",          "cmd=" + kFake,
                                     "name=A",           "proto=xboard",
                                     "arg=--cecp",       "arg=--refuse",
                                     "arg=sd",           "arg=--refusal",
                                     "arg=" + c.refusal, "-engine",
                                     "cmd=" + kFake,     "name=B",
                                     "proto=uci",        "-each",
                                     "tc=inf",           "depth=1",
                                     "-games",           "2",
                                     "-maxmoves",        "2"};
    if (!c.opening.empty()) {
      line.insert(line.end(), {"-openings", "file=" + c.opening, "format=epd"});
    }
    const Outcome ran = run("cutechess", line);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ended_games(out_file("events.jsonl")), c.games);
    ASSERT_EQ(c.endings.size(), 2u);
    EXPECT_NE(ran.out.find("Finished game 1 (A vs B): " + c.endings[0] + "\n"), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Finished game 2 (B vs A): " + c.endings[1] + "\n"), std::string::npos)
        << ran.out;
    const std::string warning =
        "warning: engine 'A' refused \"sd 1\" (\"" + c.refusal +
        ": sd 1\"): " + (c.refusal.starts_with("Illegal") ? forfeits : goes_on);
    EXPECT_EQ(count_of(ran.err, warning), 1u) << ran.err;
  }
}

// Where cutechess-cli ends a game otherwise than its forfeits, with engine A as White (and as
// Black in a second game where that says more):
// - A, with a queen against a bare king, claims a draw after its move: a claim the rules do not
//   bear out is no forfeit, and the bare king wins it;
// - A refuses the time control, or its depth limit, as the game is set up, in a start whose
//   material is a draw: the refusal is judged first, so A's bare king loses to a lone knight, and
//   A's knight draws against a bare king;
// - A, trusted, mates on its first move as Black (as its opponent does in the first game) and
//   reports the mate: the mate on the board ends the game.
TEST_F(ForeignAdjudication, CutechessJudgesClaimsRefusalsAndMatesInItsOrder) {
  const fs::path fixtures = fs::path(VANTORELLE_TEST_FIXTURES) / "foreign";
  struct Case {
    const char* name;
    std::vector<std::string> a;  // A's own items
    std::string opening;
    std::string tc;
    std::vector<EndedGame> games;
    std::vector<std::string> endings;  // of the first game and of the second
  };
  const std::vector<Case> cases = {
      {"a false claim against a bare king",
       {"proto=xboard", "arg=--cecp", "arg=--claim", "arg=1/2-1/2 {Draw}"},
       "queen_ending.epd",
       "tc=inf",
       {{"A", "resign_adjudication", "black_wins", "1"}},
       {"0-1 {Black wins by adjudication: Invalid result claim}"}},
      {"a refusal at set-up in a start its material draws",
       {"proto=xboard", "arg=--cecp", "arg=--refuse", "arg=level"},
       "bare_king_against_knight.epd",
       "tc=60+1",
       {{"A", "resign_adjudication", "black_wins", "0"}, {"B", "resign_adjudication", "draw", "0"}},
       {"0-1 {Black wins by adjudication: white claims illegal move: level 0 1 1}",
        "1/2-1/2 {Draw by adjudication: black claims illegal move: level 0 1 1}"}},
      {"a refusal of the depth limit at set-up in a start its material draws",
       {"proto=xboard", "arg=--cecp", "arg=--refuse", "arg=sd"},
       "bare_king_against_knight.epd",
       "tc=60+1",
       {{"A", "resign_adjudication", "black_wins", "0"}, {"B", "resign_adjudication", "draw", "0"}},
       {"0-1 {Black wins by adjudication: white claims illegal move: sd 1}",
        "1/2-1/2 {Draw by adjudication: black claims illegal move: sd 1}"}},
      {"a trusted engine's mating move",
       {"proto=uci", "arg=--scores", "arg=m1", "trust"},
       "mate_in_one.epd",
       "tc=inf",
       {{"A", "checkmate", "black_wins", "1"}, {"B", "checkmate", "black_wins", "1"}},
       {"0-1 {Black mates}", "0-1 {Black mates}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> line = {"-engine", "cmd=" + kFake, "name=A"};
    line.insert(line.end(), c.a.begin(), c.a.end());
    line.insert(line.end(), {"-engine", "cmd=" + kFake, "name=B", "proto=uci", "-each", c.tc,
                             "depth=1", "-games", std::to_string(c.games.size()), "-openings",
                             "file=" + (fixtures / c.opening).string(), "format=epd"});
    const Outcome ran = run("cutechess", line);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ended_games(out_file("events.jsonl")), c.games);
    for (std::size_t game = 0; game < c.endings.size(); ++game) {
      const std::string players = game == 0 ? "(A vs B): " : "(B vs A): ";
      const std::string finished =
          "Finished game " + std::to_string(game + 1) + " " + players + c.endings[game] + "\n";
      EXPECT_NE(ran.out.find(finished), std::string::npos) << ran.out;
    }
  }
}

// cutechess-cli takes an EPD line's counters from its hmvc and fmvn operations alone: a line that
// ends in "90 70" starts at 0 and 1. Its games are not drawn by the fifty-move rule ten plies in,
// but played to the move limit, and the PGN numbers their moves from 1.
TEST_F(ForeignAdjudication, CutechessReadsEpdCountersFromOperationsOnly) {
  const std::string opening =
      (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / "counters_90_70.epd").string();
  const auto games = games_of("cutechess", line_of("cutechess", {}, {},
                                                   {"-openings", "file=" + opening, "format=epd",
                                                    "-maxmoves", "6", "-pgnout", "games.pgn"}));
  EXPECT_EQ(games, (std::vector<EndedGame>{{"A", "max_moves", "draw", "12"},
                                           {"B", "max_moves", "draw", "12"}}));
  const std::string pgn = slurp(dir_ / "games.pgn");
  EXPECT_EQ(count_of(pgn, "[FEN \"8/8/4k3/8/8/3K4/8/R7 w - - 0 1\"]\n"), 2u) << pgn;
  EXPECT_EQ(count_of(pgn, "\n1. "), 2u) << pgn;
  EXPECT_EQ(pgn.find("70. "), std::string::npos) << pgn;
}

// fastchess probes the tables only at a half-move clock of 0: K+R against K at hmvc 99 is not
// judged at the start; White's quiet move reaches the hundredth ply of the count, a draw by the
// fifty-move rule.
TEST_F(ForeignAdjudication, FastchessProbesTheTablesOnlyAtAZeroClock) {
  const std::string opening =
      (fs::path(VANTORELLE_TEST_FIXTURES) / "foreign" / "rook_ending_clock_99.epd").string();
  const std::string syzygy = std::string(VANTORELLE_SHARED_FIXTURES) + "/syzygy";
  const auto games = games_of(
      "fastchess",
      line_of("fastchess", {}, {}, {"-openings", "file=" + opening, "format=epd", "-tb", syzygy}));
  EXPECT_EQ(games, (std::vector<EndedGame>{{"A", "fifty_move_rule", "draw", "1"},
                                           {"B", "fifty_move_rule", "draw", "1"}}));
}

// A cutechess-cli clock starts with one increment on its base: 10 s and 1 s give the first move
// 11 s, and the clock after it holds what the move left of them and the next increment.
TEST_F(ForeignAdjudication, ACutechessClockStartsWithOneIncrement) {
  const auto games =
      games_of("cutechess", line_of("cutechess", {}, {}, {"-maxmoves", "2"}, {"tc=10+1"}));
  ASSERT_EQ(games.size(), 2u);
  const std::string log = out_file("events.jsonl");
  const size_t first_move = log.find("\"type\":\"move_played\"");
  ASSERT_NE(first_move, std::string::npos) << log;
  const std::string move = log.substr(first_move, log.find('\n', first_move) - first_move);
  const uint64_t clock = std::stoull(member_text(move, "clock_ms", false));
  const uint64_t used = std::stoull(member_text(move, "ms_used", false));
  EXPECT_EQ(clock + used, 12000u) << move;
}

// fastchess without -recover leaves the game an engine lost by crashing out of its PGN and its
// EPD, as it leaves it out of its own; cutechess-cli writes it, to the files its -pgnout and
// -epdout values name whole.
TEST_F(ForeignPlay, FastchessLeavesTheCrashedGameOutOfItsRecords) {
  std::vector<std::string> line = crashing_line(Recover::Off);
  line.insert(line.end(), {"-pgnout", "file=games.pgn", "-epdout", "file=games.epd"});
  run("fastchess", line);
  std::vector<EndedGame> games = ended_games(out_file("events.jsonl"));
  ASSERT_GE(games.size(), 1u);
  EXPECT_EQ(games.back().reason, "engine_crash");
  std::string pgn = slurp(dir_ / "games.pgn");
  EXPECT_EQ(count_of(pgn, "[Event "), games.size() - 1) << pgn;
  EXPECT_EQ(pgn.find("abandoned"), std::string::npos) << pgn;
  EXPECT_EQ(count_of(slurp(dir_ / "games.epd"), "\n"), games.size() - 1);
  // Without its last record the log holds a run to resume, which first catches up on the records
  // its files lack: the crashed game is not one of them.
  const fs::path log = dir_ / "vantorelle-out" / "events.jsonl";
  std::string records = slurp(log);
  records.pop_back();
  std::ofstream(log, std::ios::trunc) << records.substr(0, records.rfind('\n') + 1);
  Outcome resumed =
      vantorelle::e2e::run_program({"resume", "vantorelle-out"}, dir_, std::chrono::seconds(120));
  games = ended_games(out_file("events.jsonl"));
  const auto crashes = static_cast<std::size_t>(std::ranges::count_if(
      games, [](const EndedGame& game) { return game.reason == "engine_crash"; }));
  ASSERT_GE(crashes, 1u) << resumed.err;
  EXPECT_EQ(count_of(slurp(dir_ / "games.pgn"), "[Event "), games.size() - crashes);
  EXPECT_EQ(count_of(slurp(dir_ / "games.epd"), "\n"), games.size() - crashes);

  Outcome cutechess = run("cutechess", line);
  for (const char* notice :
       {"cutechess-cli: -pgnout file=games.pgn: cutechess-cli takes the whole value as the file "
        "name, so the games go to a file called 'file=games.pgn'; write -pgnout games.pgn for "
        "'games.pgn'\n",
        "cutechess-cli: -epdout file=games.epd: cutechess-cli takes the whole value as the file "
        "name, so the positions go to a file called 'file=games.epd'; write -epdout games.epd "
        "for 'games.epd'\n"}) {
    EXPECT_NE(cutechess.err.find(notice), std::string::npos) << cutechess.err;
  }
  games = ended_games(out_file("events.jsonl"));
  ASSERT_GE(games.size(), 1u);
  EXPECT_EQ(games.back().reason, "engine_crash");
  EXPECT_FALSE(fs::exists(dir_ / "games.pgn"));
  EXPECT_FALSE(fs::exists(dir_ / "games.epd"));
  pgn = slurp(dir_ / "file=games.pgn");
  EXPECT_EQ(count_of(pgn, "[Event "), games.size()) << pgn;
  EXPECT_NE(pgn.find("abandoned"), std::string::npos) << pgn;
  EXPECT_EQ(count_of(slurp(dir_ / "file=games.epd"), "\n"), games.size());
}

}  // namespace
