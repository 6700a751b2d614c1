// Real cutechess-cli and fastchess command lines run end to end with Debian's stockfish at depth 1.
// Each line is written once and given to both subcommands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

const std::string kStockfish = "/usr/games/stockfish";
const fs::path kForeignFixtures = fs::path(VANTORELLE_TEST_FIXTURES) / "foreign";

using vantorelle::e2e::count_of;

class SlowForeignRun : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!fs::exists(kStockfish)) GTEST_SKIP() << "needs " << kStockfish;
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '-');
    dir_ = fs::temp_directory_path() /
           ("vantorelle-foreign-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `vantorelle {dialect} LINE` in the test's directory. fastchess gives an engine 10 s to
  // start, which three Stockfish starting beside other tests on a busy machine can take: here it
  // gives them a minute (a cutechess-cli line waits 35 s).
  Outcome run(const std::vector<std::string>& line) {
    std::vector<std::string> args = {GetParam()};
    args.insert(args.end(), line.begin(), line.end());
    if (GetParam() == "fastchess") args.insert(args.end(), {"-startup-ms", "60000"});
    return vantorelle::e2e::run_program(std::move(args), dir_, 300s);
  }

  std::string events() const { return slurp(dir_ / "vantorelle-out" / "events.jsonl"); }

  fs::path dir_;
};

// cutechess-cli plays no engine without a clock: `tc=inf` lets the depth decide.
const std::vector<std::string> kEach = {"-each",   "cmd=" + kStockfish, "proto=uci",       "tc=inf",
                                        "depth=1", "option.Hash=16",    "option.Threads=1"};

std::vector<std::string> line(std::vector<std::string> head) {
  head.insert(head.end(), kEach.begin(), kEach.end());
  return head;
}

// A full-strength engine against one at the lowest skill level: the SPRT accepts H1 within a few
// dozen games, long before the rounds run out.
TEST_P(SlowForeignRun, SprtMatchWithOpeningsAdjudicationAndPgn) {
  // cutechess-cli names the file with the whole value, fastchess with file=.
  const std::string pgnout =
      std::string(GetParam()) == "cutechess" ? "games.pgn" : "file=games.pgn";
  Outcome ran = run(line({"-engine",
                          "name=SF-A",
                          "-engine",
                          "name=SF-B",
                          "option.Skill Level=0",
                          "-openings",
                          "file=" + (kForeignFixtures / "openings.epd").string(),
                          "format=epd",
                          "order=random",
                          "-repeat",
                          "-recover",
                          "-concurrency",
                          "2",
                          "-games",
                          "2",
                          "-rounds",
                          "500",
                          "-srand",
                          "7",
                          "-pgnout",
                          pgnout,
                          "-draw",
                          "movenumber=20",
                          "movecount=4",
                          "score=10",
                          "-resign",
                          "movecount=3",
                          "score=500",
                          "-sprt",
                          "elo0=0",
                          "elo1=100",
                          "alpha=0.05",
                          "beta=0.05"}));
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The closing line names the cause, and so does the stop-cause line under it.
  EXPECT_NE(ran.out.find("Tournament ended (sprt-h1): "), std::string::npos) << ran.out;
  EXPECT_TRUE(ran.err.ends_with("stop cause: sprt-h1\n")) << ran.err;
  EXPECT_NE(ran.out.find("SF-A"), std::string::npos) << ran.out;
  const std::string log = events();
  const size_t played = count_of(log, "\"type\":\"game_ended\"");
  EXPECT_GE(played, 2u) << log;
  EXPECT_LT(played, 1000u) << log;
  EXPECT_GT(count_of(log, "\"reason\":\"resign_adjudication\""), 0u) << log;
  EXPECT_EQ(count_of(log, "\"type\":\"tournament_finished\""), 1u);
  const std::string config = slurp(dir_ / "vantorelle-out" / "config.toml");
  EXPECT_NE(config.find("concurrency = 2\n"), std::string::npos) << config;
  EXPECT_NE(config.find("[draw]\nmovenumber = 20\nmovecount = 4\nscore = 10\n"), std::string::npos)
      << config;
  // The PGN path is taken from the current directory; every game starts from an opening.
  const std::string games = slurp(dir_ / "games.pgn");
  EXPECT_EQ(count_of(games, "[White "), played) << games;
  EXPECT_EQ(count_of(games, "[FEN "), played) << games;
}

TEST_P(SlowForeignRun, GauntletOfThree) {
  Outcome ran =
      run(line({"-engine", "name=Base", "-engine", "name=B", "-engine", "name=C", "-tournament",
                "gauntlet", "-games", "2", "-rounds", "1", "-maxmoves", "40"}));
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string log = events();
  // The first engine meets each of the others in two games; they never meet each other.
  EXPECT_EQ(count_of(log, "\"type\":\"game_ended\""), 4u) << log;
  EXPECT_NE(slurp(dir_ / "vantorelle-out" / "config.toml").find("format = \"gauntlet\""),
            std::string::npos);
}

TEST_P(SlowForeignRun, RoundRobinOfThree) {
  Outcome ran = run(line({"-engine", "name=A", "-engine", "name=B", "-engine", "name=C", "-games",
                          "2", "-rounds", "1", "-maxmoves", "40", "-concurrency", "2"}));
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(count_of(events(), "\"type\":\"game_ended\""), 6u);
  EXPECT_NE(slurp(dir_ / "vantorelle-out" / "config.toml").find("format = \"round-robin\""),
            std::string::npos);
}

TEST_P(SlowForeignRun, TablebasesAdjudicateAnEnding) {
  const std::string syzygy = std::string(VANTORELLE_SHARED_FIXTURES) + "/syzygy";
  Outcome ran = run(line({"-engine", "name=A", "-engine", "name=B", "-tb", syzygy, "-tbpieces", "4",
                          "-openings", "file=" + (kForeignFixtures / "queen_ending.epd").string(),
                          "format=epd", "-games", "2", "-rounds", "1"}));
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string log = events();
  EXPECT_EQ(count_of(log, "\"type\":\"game_ended\""), 2u) << log;
  EXPECT_EQ(count_of(log, "tb_adjudication"), 2u) << log;
  // cutechess-cli judges a position only after a move, so the side to move plays once first.
  const std::string plies = std::string(GetParam()) == "cutechess" ? "1" : "0";
  EXPECT_EQ(count_of(log, "\"plies\":" + plies + ","), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(BothDialects, SlowForeignRun, testing::Values("cutechess", "fastchess"),
                         [](const auto& tested) { return std::string(tested.param); });

}  // namespace
