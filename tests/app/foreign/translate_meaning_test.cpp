// What a translated line plays: the games, openings, stopping rule, adjudication and engine
// settings that the foreign program would give the same line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foreign/translate.hpp"

namespace vantorelle {
namespace {

constexpr auto kCute = CompatDialect::Cutechess;
constexpr auto kFast = CompatDialect::Fastchess;

struct MeaningCase {
  std::string name;
  CompatDialect dialect;
  std::vector<std::string> args;
  std::function<void(const TournamentConfig&)> check;
};

std::vector<std::string> two_engines(std::vector<std::string> rest) {
  std::vector<std::string> args = {"-engine", "cmd=a", "-engine", "cmd=b"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

TEST(ForeignTranslation, LinesKeepTheirForeignMeaning) {
  const std::vector<MeaningCase> cases = {
      {"cutechess_bare_match_is_one_game", kCute, two_engines({}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 1u);
         EXPECT_EQ(c.rounds, 1u);
         EXPECT_FALSE(c.recover);
       }},
      // Every game takes the next opening and colours alternate over the whole match.
      {"cutechess_rounds_without_repeat", kCute,
       two_engines({"-rounds", "6", "-openings", "file=o.epd"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 6u);
         EXPECT_EQ(c.rounds, 1u);
         EXPECT_TRUE(c.repeat);
         EXPECT_EQ(c.openings->policy, AdvancePolicy::Game);
       }},
      {"cutechess_repeat_shares_openings", kCute,
       two_engines({"-rounds", "6", "-games", "2", "-repeat", "-openings", "file=o.epd"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 12u);
         EXPECT_EQ(c.openings->policy, AdvancePolicy::Default);
       }},
      {"cutechess_round_robin_keeps_rounds",
       kCute,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-engine", "cmd=c", "-rounds", "3", "-games", "2"},
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.format, FormatKind::RoundRobin);
         EXPECT_EQ(c.rounds, 3u);
         EXPECT_EQ(c.games, 2u);
       }},
      {"fastchess_bare_match_is_two_rounds_of_two", kFast, two_engines({}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.rounds, 2u);
         EXPECT_EQ(c.games, 2u);
         EXPECT_TRUE(c.repeat);
         EXPECT_FALSE(c.recover);
       }},
      {"recover_when_given", kFast, two_engines({"-recover"}),
       [](const TournamentConfig& c) { EXPECT_TRUE(c.recover); }},
      {"fastchess_sprt_capped_by_rounds", kFast,
       two_engines({"-rounds", "100", "-sprt", "elo0=0", "elo1=5"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.sprt->max_games, 200u);
         EXPECT_EQ(c.sprt->model, EloModel::Normalized);
         EXPECT_EQ(c.sprt->alpha, 0.05);
       }},
      {"cutechess_sprt_capped_by_rounds", kCute,
       two_engines({"-games", "2", "-rounds", "5000", "-repeat", "-sprt", "elo0=0", "elo1=5",
                    "alpha=0.05", "beta=0.1"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.sprt->max_games, 10000u);
         EXPECT_EQ(c.sprt->model, EloModel::Logistic);
         EXPECT_EQ(c.sprt->beta, 0.1);
       }},
      {"fastchess_adjudication_defaults", kFast,
       two_engines({"-draw", "movenumber=30", "-resign", "score=500"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(*c.draw, (DrawAdjudication{.movenumber = 30, .movecount = 1, .score = 0}));
         EXPECT_EQ(*c.resign,
                   (ResignAdjudication{.movecount = 1, .score = 500, .twosided = false}));
       }},
      // -each comes after the engines: it overrides their keys, adds its arguments after theirs.
      {"each_overrides_engines",
       kCute,
       {"-engine", "cmd=a", "depth=3", "option.Hash=1", "arg=-x", "-engine", "cmd=b", "-each",
        "depth=6", "option.Hash=16", "arg=-y", "tc=40/1:30"},
       [](const TournamentConfig& c) {
         ASSERT_EQ(c.engine.size(), 2u);
         EXPECT_EQ(c.engine[0], (EngineConfig{.cmd = "a",
                                              .args = {"-x", "-y"},
                                              .tc = "40/90",
                                              .depth = 6,
                                              .option = {{"Hash", int64_t{16}}}}));
         EXPECT_EQ(c.engine[1].depth, 6u);
         EXPECT_FALSE(c.each.has_value());
       }},
      {"fastchess_merges_each", kFast,
       two_engines({"-each", "depth=6", "tc=1", "-each", "tc=2:00+1"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.engine[1].depth, 6u);
         EXPECT_EQ(c.engine[1].tc, "120+1");
       }},
      // Counted from the game's start position, never from the FEN's move number.
      {"cutechess_maxmoves_counts_every_ply", kCute, two_engines({"-maxmoves", "45"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.maxmoves, 45u);
         EXPECT_EQ(c.maxmoves_count, MaxMovesCount::GamePlies);
       }},
      {"fastchess_maxmoves_counts_engine_moves", kFast, two_engines({"-maxmoves", "45"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.maxmoves, 45u);
         EXPECT_EQ(c.maxmoves_count, MaxMovesCount::EnginePlies);
       }},
      {"fastchess_pgnout_items_we_honour", kFast,
       two_engines({"-pgnout", "notation=san", "nodes=false", "file=o.pgn", "append=true"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.pgn, "o.pgn"); }},
  };
  for (const MeaningCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = translate_compat_args(c.dialect, c.args);
    ASSERT_TRUE(config) << config.error().chain().front();
    c.check(*config);
  }
}

}  // namespace
}  // namespace vantorelle
