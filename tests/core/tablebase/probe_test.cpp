/*
 * Tests probe_tablebase against the fixture tables: each case parses a FEN and compares the
 * outcome with the expected one, or with no adjudication. The cases cover won, lost and drawn
 * endgames and the halfmove clock against the fifty-move rule. They also cover positions the
 * tables must not decide, the exact GameResult returned, en passant, how the configured piece
 * limit is clamped, and probes from several threads through handles over different tables.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "tablebase/tablebase.hpp"
#include "tablebase_support.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;
using testing::fixture_tables;
using testing::init_or_fail;
using testing::probe_outcome;

constexpr auto kWhite = GameOutcome::WhiteWins;
constexpr auto kBlack = GameOutcome::BlackWins;
constexpr auto kDraw = GameOutcome::Draw;

// One probe case: a label printed on failure, a FEN, and the expected outcome, which is nullopt
// when the position must not be adjudicated.
struct ProbeCase {
  const char* what;
  const char* fen;
  std::optional<GameOutcome> expected;
};

// Loads the fixture tables once for the whole list, then probes each case in turn.
void expect_outcomes(std::span<const ProbeCase> cases) {
  const TablebaseHandle handle = fixture_tables();
  for (const ProbeCase& c : cases) EXPECT_EQ(probe_outcome(handle, c.fen), c.expected) << c.what;
}

TEST(ProbeTablebase, KnownEndgames) {
  const ProbeCase cases[] = {
      {"KQvK, the winner to move", "4k3/8/8/8/8/8/8/4K2Q w - - 0 1", kWhite},
      {"KQvK, the loser to move", "8/8/8/8/8/8/8/K1k1Q3 b - - 0 1", kWhite},
      {"KQvK with colours swapped", "4K3/8/8/8/8/8/8/4k2q b - - 0 1", kBlack},
      {"KvK", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", kDraw},
      {"KRvKR", "3rk3/8/8/8/8/8/8/R3K3 w - - 0 1", kDraw},
      {"KPvK, king on the sixth before its pawn", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", kWhite},
      {"KPvK, defender holds the opposition", "4k3/8/4P3/4K3/8/8/8/8 w - - 0 1", kDraw},
      {"KNvK cannot mate", "8/8/3k4/8/8/3NK3/8/8 w - - 0 1", kDraw},
      {"KBNvK", "8/8/3k4/8/8/3NK3/3B4/8 w - - 0 1", kWhite},
  };
  expect_outcomes(cases);
}

// The tables are exact only with a fresh halfmove clock; later the fifty-move rule can save the
// loser. KQvK below is won in 13 plies (White to move) and lost in 10 (Black to move).
TEST(ProbeTablebase, FiftyMoveRuleTurnsLateWinsAndLossesIntoDraws) {
  // Worked numbers: the 13-ply win with clock 87 ends at 100 plies, in time, but with clock 88 it
  // would end at 101, so it becomes a draw; the 10-ply loss with clock 90 ends at 100, but with
  // clock 91 it ends at 101. A clock of 140 is already past the limit.
  const ProbeCase cases[] = {
      {"win, in time", "4k3/8/8/8/8/8/8/4K2Q w - - 87 1", kWhite},
      {"cursed win", "4k3/8/8/8/8/8/8/4K2Q w - - 88 1", kDraw},
      {"loss, in time", "8/8/8/8/8/8/8/K1k1Q3 b - - 90 1", kWhite},
      {"blessed loss", "8/8/8/8/8/8/8/K1k1Q3 b - - 91 1", kDraw},
      {"clock beyond the rule", "8/8/8/8/8/8/8/K1k1Q3 b - - 140 1", kDraw},
      {"draw stays a draw", "3rk3/8/8/8/8/8/8/R3K3 w - - 60 1", kDraw},
      {"KRvK, clock running", "4k3/8/8/8/8/8/8/R3K3 w - - 30 1", kWhite},
  };
  expect_outcomes(cases);
}

TEST(ProbeTablebase, PositionsLeftToPlayOrToTheRules) {
  // Syzygy tables do not cover castling rights. Five pieces exceed the four-piece fixtures. Mate
  // and stalemate are left to the rules whatever the clock shows.
  const ProbeCase cases[] = {
      {"White may still castle", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", std::nullopt},
      {"Black may still castle", "r3k3/8/8/8/8/8/8/4K2Q b q - 0 1", std::nullopt},
      {"five pieces, tables of four", "4k3/8/8/8/8/8/8/RR2K2R w - - 0 1", std::nullopt},
      {"checkmate, clock running", "k7/1Q6/1K6/8/8/8/8/8 b - - 5 1", std::nullopt},
      {"checkmate", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", std::nullopt},
      {"stalemate", "k7/8/1QK5/8/8/8/8/8 b - - 3 1", std::nullopt},
  };
  expect_outcomes(cases);
}

TEST(ProbeTablebase, AdjudicationCarriesNoFaultAndNoDetail) {
  // The game_from_fen result is dereferenced without a check, so the FEN must parse.
  const auto result = probe_tablebase(
      fixture_tables(), *game_from_fen("4K3/8/8/8/8/8/8/4k2q b - - 0 1", VariantKind::Standard));
  // Comparing the whole struct makes any extra detail in the two trailing fields fail the test.
  const GameResult expected{kBlack, Termination::TbAdjudication, std::nullopt, std::nullopt};
  EXPECT_EQ(result, expected);
}

// White wins only by taking en passant: the square must reach the prober, and only when the
// capture is legal.
TEST(ProbeTablebase, EnPassantCaptureDecidesTheGame) {
  const TablebaseHandle handle = fixture_tables();
  // With the d6 square given, White wins; without it, the same pieces are only a draw.
  EXPECT_EQ(probe_outcome(handle, "8/7k/8/3pP3/8/8/8/K7 w - d6 0 1"), kWhite);
  EXPECT_EQ(probe_outcome(handle, "8/7k/8/3pP3/8/8/8/K7 w - - 0 1"), kDraw);

  // The square here comes from a double pawn step played on the game, not from the FEN, so the
  // test checks that the move itself passes it to the prober.
  auto game = game_from_fen("8/3p3k/8/4P3/8/8/8/K7 b - - 7 40", VariantKind::Standard);
  ASSERT_TRUE(game.has_value());
  ASSERT_TRUE(apply_move_text(*game, "d7d5").has_value());
  EXPECT_EQ(probe_tablebase(handle, *game)->outcome, kWhite);
}

TEST(ProbeTablebase, PieceLimitIsCappedAtSevenAndSixWithoutOne) {
  const struct {
    std::optional<std::uint32_t> configured;
    std::uint32_t used;
  } limits[] = {{std::nullopt, 6}, {9, 7}, {7, 7}, {3, 3}, {0, 0}};
  for (const auto& limit : limits) {
    EXPECT_EQ(init_or_fail({testing::syzygy_dir()}, limit.configured).pieces, limit.used);
  }
}

TEST(ProbeTablebase, PositionsAboveThePieceLimitAreNotProbed) {
  const TablebaseHandle three = init_or_fail({testing::syzygy_dir()}, 3);
  EXPECT_EQ(probe_outcome(three, "4k3/8/8/8/8/8/8/4K2Q w - - 0 1"), kWhite);
  EXPECT_EQ(probe_outcome(three, "3rk3/8/8/8/8/8/8/R3K3 w - - 0 1"), std::nullopt);
  const TablebaseHandle none = init_or_fail({testing::syzygy_dir()}, 0);
  EXPECT_EQ(probe_outcome(none, "8/8/8/4k3/8/8/8/4K3 w - - 0 1"), std::nullopt);
}

// Game workers of runs with different tables probe at once; each must get its own tables' answer
// however the loads interleave.
TEST(ProbeTablebase, ConcurrentProbesWithDifferentTablesEachGetTheirOwnAnswer) {
  // This directory holds only KQvK, so a KRvK probe through it gets no answer.
  testing::TempDir tmp;
  for (const char* file : {"KQvK.rtbw", "KQvK.rtbz"}) {
    fs::create_symlink(testing::syzygy_dir() / file, tmp.path() / file);
  }
  const TablebaseHandle only_kqvk = init_or_fail({tmp.path()});
  const TablebaseHandle all = fixture_tables();
  const std::string krvk = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
  // Four workers each make 8 probes and switch handle by the parity of w+i, so the two handles
  // interleave both within and across threads. The workers are declared after the handles, so they
  // are destroyed first and their threads are joined before the handles go away.
  std::vector<std::jthread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 8; ++i) {
        const bool own_tables = (w + i) % 2 == 0;
        EXPECT_EQ(probe_outcome(own_tables ? all : only_kqvk, krvk),
                  own_tables ? std::optional(kWhite) : std::nullopt);
      }
    });
  }
}

}  // namespace
}  // namespace vantorelle
