// The runner's totals of the games a resumed tournament takes from its log: what a console that
// counts the resumed run's events starts from.
#include "runner/carried_totals.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "config/loader.hpp"

namespace vantorelle {
namespace {

TournamentConfig two_engines(const std::string& extra) {
  auto parsed = parse_tournament_config(extra +
                                        "[[engine]]\nname = \"A\"\ncmd = \"a\"\nst = 1\n"
                                        "[[engine]]\nname = \"B\"\ncmd = \"b\"\nst = 1\n");
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().display());
  return *parsed;
}

LoggedGame game(std::string white, GameOutcome outcome, uint64_t pair) {
  const std::string black = white == "A" ? "B" : "A";
  return LoggedGame{std::move(white), black,
                    GameResult{outcome, Termination::ResignAdjudication, std::nullopt, std::nullopt},
                    pair, 1, 30};
}

// A process that died after a pair's second game ended may have logged the game but not the
// pair: the pair still counts, scored as the run scores it, and a pair with one game does not.
TEST(CarriedTotals, PairsCountWhetherOrNotTheLogHeldTheirCompletion) {
  struct Case {
    const char* name;
    std::string extra;
    std::array<uint64_t, 5> pentanomial;  // from A's side
    std::array<uint64_t, 3> results;      // A's wins, losses, draws
  };
  const Case cases[] = {
      {"standard", "", {0, 0, 1, 1, 0}, {3, 1, 1}},
      {"armageddon", "armageddon = true\n", {0, 0, 1, 0, 1}, {4, 1, 0}},
      {"reversed colours", "reverse = true\n", {0, 0, 1, 1, 0}, {3, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarriedOver carried;
    carried.finished = {
        {1, game("A", GameOutcome::WhiteWins, 0)},  // pair 0, its other game never played
        {2, game("A", GameOutcome::WhiteWins, 1)},  // pair 1: A wins, then draws as Black
        {3, game("B", GameOutcome::Draw, 1)},
        {4, game("A", GameOutcome::BlackWins, 2)},  // pair 2: one point for A
        {5, game("B", GameOutcome::BlackWins, 2)},
    };
    auto tournament = prepare_tournament(two_engines(c.extra), std::move(carried));
    ASSERT_TRUE(tournament) << tournament.error().display();
    auto totals = carried_totals(*tournament);
    ASSERT_TRUE(totals) << totals.error().display();
    EXPECT_EQ(totals->pentanomial.counts, c.pentanomial);
    ASSERT_EQ(totals->rows.size(), 2u);
    EXPECT_EQ(totals->rows[0].name, "A");
    EXPECT_EQ(totals->rows[0].games, 5u);
    EXPECT_EQ((std::array{totals->rows[0].wins, totals->rows[0].losses, totals->rows[0].draws}),
              c.results);
    EXPECT_FALSE(totals->sprt);
  }
}

// A logged armageddon game's draw is Black's win, as it was when played; a log of an earlier
// version, which does not mark such a game, reads as a plain draw.
TEST(CarriedTotals, ALoggedArmageddonDrawIsBlacksWin) {
  for (const bool armageddon : {true, false}) {
    SCOPED_TRACE(armageddon);
    CarriedOver carried;
    LoggedGame drawn = game("A", GameOutcome::Draw, 0);
    drawn.armageddon = armageddon;
    carried.finished = {{1, drawn}};
    auto tournament = prepare_tournament(two_engines("repeat = false\n"), std::move(carried));
    ASSERT_TRUE(tournament) << tournament.error().display();
    auto totals = carried_totals(*tournament);
    ASSERT_TRUE(totals) << totals.error().display();
    ASSERT_EQ(totals->rows.size(), 2u);
    EXPECT_EQ(totals->rows[0].points, armageddon ? 0.0 : 0.5);
    EXPECT_EQ(totals->rows[1].points, armageddon ? 1.0 : 0.5);
    EXPECT_EQ(totals->rows[0].draws, armageddon ? 0u : 1u);
    EXPECT_EQ(totals->rows[1].wins, armageddon ? 1u : 0u);
    EXPECT_EQ(totals->rows[1].armageddon_draws, (ArmageddonDraws{.won = armageddon ? 1u : 0u}));
  }
}

// The games of every paused pass count, and with an `sprt` table the test stands where the
// carried pairs take it; a game between engines that are not participants fails as recording does.
TEST(CarriedTotals, CountEveryCarriedGameAndTheTestTheyReach) {
  CarriedOver carried;
  carried.finished = {{1, game("A", GameOutcome::Draw, 0)}, {2, game("B", GameOutcome::Draw, 0)}};
  auto tournament = prepare_tournament(
      two_engines("[sprt]\nelo0 = 0\nelo1 = 5\nalpha = 0.05\nbeta = 0.05\n"), carried);
  ASSERT_TRUE(tournament) << tournament.error().display();
  auto totals = carried_totals(*tournament);
  ASSERT_TRUE(totals) << totals.error().display();
  EXPECT_EQ(totals->rows[0].draws, 2u);
  EXPECT_EQ(totals->pentanomial.counts, (std::array<uint64_t, 5>{0, 0, 1, 0, 0}));
  ASSERT_TRUE(totals->sprt);
  EXPECT_LT(totals->sprt->lower, 0.0);
  EXPECT_GT(totals->sprt->upper, 0.0);

  carried.finished.emplace(3, LoggedGame{"A", "X", carried.finished.at(1).result, 1, 1, 30});
  auto strange = prepare_tournament(two_engines(""), std::move(carried));
  ASSERT_TRUE(strange);
  auto refused = carried_totals(*strange);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("records a game between 'A' and 'X'"),
            std::string::npos)
      << refused.error().display();
}

}  // namespace
}  // namespace vantorelle
