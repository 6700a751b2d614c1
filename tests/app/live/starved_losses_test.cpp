// The counter of time losses starved of CPU fed with the events of games: which losses it counts,
// below normal priority and at normal priority on a busy machine, and the share it tells.
#include "live/starved_losses.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorelle {
namespace {

GameStarted game_start(uint64_t game, std::string white, std::string black) {
  GameStarted e;
  e.game = game;
  e.white = std::move(white);
  e.black = std::move(black);
  return e;
}

// A move of `side` whose search took `ms` on the clock and `cpu_us` of CPU; a book move when
// `cpu_us` is absent.
MovePlayed searched(uint64_t game, Color side, uint64_t ms, std::optional<uint64_t> cpu_us) {
  MovePlayed e;
  e.game = game;
  e.side = side;
  if (!cpu_us) {
    e.book = true;
    return e;
  }
  e.ms_used = ms;
  e.eval = EvalInfo{};
  e.eval->cpu_us = cpu_us;
  return e;
}

// The search that lost: its length and the CPU its engine used; the machine's wait for a CPU in
// the game, which lasted `game_ms` (as long as that search when absent).
struct LostSearch {
  uint64_t ms = 0;
  std::optional<uint64_t> cpu_us;
  std::optional<uint64_t> wait_us;
  std::optional<uint64_t> game_ms{};
};

// Black, at fault, lost game `game` on time in `lost`.
GameEnded lost_on_time(uint64_t game, std::string white, std::string black,
                       std::optional<LostSearch> lost,
                       Termination reason = Termination::TimeForfeit) {
  GameEnded e;
  e.game = game;
  e.white = std::move(white);
  e.black = std::move(black);
  e.result =
      GameResult{reason == Termination::TimeForfeit ? GameOutcome::WhiteWins : GameOutcome::Draw,
                 reason, Color::Black, std::nullopt};
  if (lost) {
    e.lost_search_ms = lost->ms;
    e.lost_search_cpu_us = lost->cpu_us;
    e.lost_game_ms = lost->game_ms.value_or(lost->ms);
    e.lost_game_cpu_wait_us = lost->wait_us;
  }
  return e;
}

// Each case is one game of White ("Alpha", at normal priority) against Black, who loses: "Niced"
// runs below normal priority, "Plain" at normal.
TEST(StarvedLossCounter, CountsEachLossByTheSearchesOfItsGameTheLostOneIncluded) {
  struct Case {
    std::string name;
    std::string black;
    std::vector<Event> moves;  // between the start and the end
    std::optional<LostSearch> lost;
    Termination reason = Termination::TimeForfeit;
    // The share counted, below normal and at normal priority; absent: not counted there.
    std::optional<double> below_normal{};
    std::optional<double> busy{};
  };
  const uint64_t game = 4;
  const std::vector<Case> cases = {
      {"below normal, lost on its first search",
       "Niced",
       {},
       LostSearch{60, 600, std::nullopt},
       Termination::TimeForfeit,
       0.01},
      {"below normal, first search after its book moves",
       "Niced",
       {searched(game, Color::White, 0, std::nullopt),
        searched(game, Color::Black, 0, std::nullopt)},
       LostSearch{50, 0, 0},
       Termination::TimeForfeit,
       0.0},
      {"below normal, drawn on time",
       "Niced",
       {},
       LostSearch{100, 1000, 0},
       Termination::TimeForfeitDraw,
       0.01},
      // 100 ms of CPU in 1 s, then 10 ms in 1 s: 0.055 over both.
      {"below normal, the lost search beside an earlier one",
       "Niced",
       {searched(game, Color::Black, 1000, 100'000), searched(game, Color::White, 1000, 1'000'000)},
       LostSearch{1000, 10'000, 0},
       Termination::TimeForfeit,
       0.055},
      {"below normal, fed in its earlier searches",
       "Niced",
       {searched(game, Color::Black, 3000, 2'900'000)},
       LostSearch{1000, 0, 0}},
      {"below normal, lost search unread: its earlier searches",
       "Niced",
       {searched(game, Color::Black, 1000, 20'000)},
       LostSearch{1000, std::nullopt, std::nullopt},
       Termination::TimeForfeit,
       0.02},
      {"below normal, nothing measured", "Niced", {}, std::nullopt},
      {"below normal, fed", "Niced", {}, LostSearch{100, 90'000, 0}},
      {"normal, busy machine",
       "Plain",
       {},
       LostSearch{100, 11'000, 95'000},
       Termination::TimeForfeit,
       std::nullopt,
       0.11},
      {"normal, busy through the game, not in its last millisecond",
       "Plain",
       {searched(game, Color::Black, 99, 10'000)},
       LostSearch{1, 0, 90'000, 160},
       Termination::TimeForfeit,
       std::nullopt,
       0.1},
      {"normal, a twentieth of the game waited",
       "Plain",
       {},
       LostSearch{100, 1'000, 5'000},
       Termination::TimeForfeit,
       std::nullopt,
       0.01},
      {"normal, quiet machine: an engine that thinks without the CPU",
       "Plain",
       {},
       LostSearch{100, 1'000, 4'900}},
      {"normal, no figure of the machine's wait",
       "Plain",
       {},
       LostSearch{100, 1'000, std::nullopt}},
      {"normal, fed on a busy machine", "Plain", {}, LostSearch{100, 95'000, 100'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StarvedLossCounter counter({"Niced"});
    counter.count(game_start(game, "Alpha", c.black));
    for (const Event& e : c.moves) counter.count(e);
    counter.count(lost_on_time(game, "Alpha", c.black, c.lost, c.reason));
    const StarvedTimeLosses losses = counter.losses();
    EXPECT_EQ(losses.below_normal.games, c.below_normal ? 1u : 0u);
    if (c.below_normal) {
      EXPECT_NEAR(losses.below_normal.median_share, *c.below_normal, 1e-9);
    }
    EXPECT_EQ(losses.busy.games, c.busy ? 1u : 0u);
    if (c.busy) {
      EXPECT_NEAR(losses.busy.median_share, *c.busy, 1e-9);
    }
  }
}

// Only time losses with the loser at fault count, each game judged by its own searches: a game's
// searches are forgotten at its end, and those of another game in progress at once never mix.
TEST(StarvedLossCounter, KeepsGamesApartAndTellsTheMedian) {
  StarvedLossCounter counter({"Niced"});
  counter.count(game_start(1, "Alpha", "Niced"));
  counter.count(game_start(2, "Alpha", "Plain"));
  // Fed in game 1, starved in game 2.
  counter.count(searched(1, Color::Black, 1000, 1'000'000));
  counter.count(searched(2, Color::Black, 1000, 5'000));
  counter.count(lost_on_time(2, "Alpha", "Plain", LostSearch{1000, 5'000, 900'000}));
  counter.count(lost_on_time(1, "Alpha", "Niced", LostSearch{1000, 10'000, 0}));
  // A new game 1 starts afresh: its earlier searches are gone.
  counter.count(game_start(1, "Alpha", "Niced"));
  counter.count(lost_on_time(1, "Alpha", "Niced", LostSearch{1000, 30'000, 0}));
  counter.count(game_start(3, "Alpha", "Niced"));
  counter.count(lost_on_time(3, "Alpha", "Niced", LostSearch{1000, 20'000, 0}));
  counter.count(game_start(7, "Niced", "Niced"));
  counter.count(lost_on_time(7, "Niced", "Niced", LostSearch{1000, 10'000, 0}));
  // Not a time loss, and a time loss whose loser is not at fault.
  counter.count(game_start(4, "Alpha", "Niced"));
  GameEnded mated = lost_on_time(4, "Alpha", "Niced", LostSearch{1000, 0, 0});
  mated.result.reason = Termination::Checkmate;
  counter.count(mated);
  counter.count(game_start(5, "Alpha", "Niced"));
  GameEnded unfaulted = lost_on_time(5, "Alpha", "Niced", LostSearch{1000, 0, 0});
  unfaulted.result.loser_at_fault.reset();
  counter.count(unfaulted);
  // The end of a game never seen to start.
  counter.count(lost_on_time(6, "Alpha", "Niced", LostSearch{1000, 0, 0}));

  const StarvedTimeLosses losses = counter.losses();
  EXPECT_EQ(losses.below_normal.games, 3u);
  EXPECT_NEAR(losses.below_normal.median_share, 0.02, 1e-9);
  EXPECT_EQ(losses.busy.games, 1u);
  EXPECT_NEAR(losses.busy.median_share, 0.005, 1e-9);
}

}  // namespace
}  // namespace vantorelle
