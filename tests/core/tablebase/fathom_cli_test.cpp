// Our adjudication against Debian's fathom command-line prober on the same tables: it reads the
// position from FEN itself, so square numbering, colours, en passant and the halfmove clock are
// checked from outside.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "../platform/child_io.hpp"
#include "platform/process.hpp"
#include "tablebase/tablebase.hpp"
#include "tablebase_support.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

// Checks the project's tablebase adjudication against the external fathom prober on the same
// Syzygy tables, one position at a time. fathom_verdict runs fathom as a child process with the
// FEN, reads one line of its output and waits up to 60 seconds; our_verdict probes the fixture
// tables in-process and turns the outcome into a PGN result. Both return "-" when there is no
// verdict, so a position that neither side can probe still compares equal. Fixed FENs cover
// colours, en passant, castling rights and the halfmove clock, and random_endgame adds generated
// legal positions.
constexpr const char* kFathom = "/usr/games/fathom";

// fathom's verdict as a PGN result ("1-0", "1/2-1/2", "0-1"), or "-" when it cannot probe.
std::string fathom_verdict(const std::string& fen) {
  platform::SpawnOptions options;
  options.program = kFathom;
  options.args = {"--test", "--path=" + testing::syzygy_dir().string(), fen};
  options.stdin_mode = platform::Stdio::Null;
  options.stderr_mode = platform::Stdio::Null;
  auto child = platform::ChildProcess::spawn(options);
  if (!child) return "spawn failed: " + child.error().display();
  const platform::UniqueFd out = child->take_stdout();
  const std::optional<std::string> line = testing::read_line(out.get());
  const auto status = child->wait_for(std::chrono::seconds(60));
  // A failed wait or no exit within 60 seconds gives a distinct string, so the comparison fails
  // instead of matching "-".
  if (!status || !*status) return "fathom did not end";
  // A non-zero exit means fathom could not probe the position, which matches our_verdict's
  // no-outcome case.
  if (!(*status)->success()) return "-";
  return line.value_or("no output");
}

std::string our_verdict(const TablebaseHandle& handle, const std::string& fen) {
  const std::optional<GameOutcome> outcome = testing::probe_outcome(handle, fen);
  return outcome ? std::string(pgn_result(*outcome)) : "-";
}

TEST(FathomCommandLine, AgreesOnChosenPositions) {
  const char* fens[] = {
      "4k3/8/8/8/8/8/8/4K2Q w - - 0 1",     "8/8/8/8/8/8/8/K1k1Q3 b - - 0 1",
      "4K3/8/8/8/8/8/8/4k2q b - - 0 1",     "3rk3/8/8/8/8/8/8/R3K3 w - - 0 1",
      "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1",    "4k3/8/4P3/4K3/8/8/8/8 w - - 0 1",
      "8/7k/8/3pP3/8/8/8/K7 w - d6 0 1",    "8/7k/8/3pP3/8/8/8/K7 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K2Q w - - 88 1",    "8/8/8/8/8/8/8/K1k1Q3 b - - 91 1",
      "8/8/8/8/8/8/8/K1k1Q3 b - - 90 1",    "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
      "8/2p5/8/8/8/8/5P2/1k4K1 b - - 12 1", "8/8/1n6/8/8/4k3/8/3K3Q w - - 0 1",
  };
  const TablebaseHandle handle = testing::fixture_tables();
  for (const char* fen : fens) EXPECT_EQ(our_verdict(handle, fen), fathom_verdict(fen)) << fen;
}

// A position of two kings and up to two other pieces on random squares, or nothing when it is
// not a legal position with a move to make.
std::optional<std::string> random_endgame(Rng& rng) {
  constexpr std::string_view kOthers = "QRBNPqrbnp";
  std::array<char, 64> board{};
  auto place = [&](char piece) {
    for (;;) {
      // Draws squares until it finds an empty one, so pieces never overlap; with at most four
      // pieces on 64 squares this ends quickly.
      const auto square = static_cast<std::size_t>(rng.below(64));
      if (board[square] == 0) {
        board[square] = piece;
        return;
      }
    }
  };
  place('K');
  place('k');
  // Adds zero to two more pieces, each drawn from either colour.
  for (auto n = rng.below(3); n > 0; --n) place(kOthers[rng.below(kOthers.size())]);
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char piece = board[static_cast<std::size_t>(rank * 8 + file)];
      if (piece == 0) {
        ++empty;
        continue;
      }
      // A pawn on the first or last rank cannot be legal, so the whole position is dropped.
      if ((piece == 'P' || piece == 'p') && (rank == 0 || rank == 7)) return std::nullopt;
      if (empty > 0) fen += std::to_string(empty);
      empty = 0;
      fen += piece;
    }
    if (empty > 0) fen += std::to_string(empty);
    if (rank > 0) fen += '/';
  }
  const bool white = rng.below(2) == 0;
  // Half of the positions keep a clock of 0 and the rest get 0 to 99, which reaches values near
  // the fifty-move limit.
  const auto halfmove = rng.below(2) == 0 ? 0 : rng.below(100);
  fen += fmt::format(" {} - - {} 1", white ? 'w' : 'b', halfmove);
  const auto game = game_from_fen(fen, VariantKind::Standard);
  if (!game) return std::nullopt;
  const Position& pos = game->board();
  const Color waiting = opposite(pos.side_to_move());
  // The side not to move must not be in check, and the side to move needs a legal move; other
  // positions are skipped.
  const bool waiting_in_check =
      (pos.attackers_to(pos.king_square(waiting), pos.occupied()) & pos.pieces(opposite(waiting)));
  if (waiting_in_check || !has_legal_move(pos)) return std::nullopt;
  return fen;
}

TEST(FathomCommandLine, AgreesOnRandomEndgames) {
  const TablebaseHandle handle = testing::fixture_tables();
  // The fixed seed gives the same positions on every run, and rejected positions do not count
  // toward the 60.
  Rng rng(20240611);
  int compared = 0;
  while (compared < 60) {
    const std::optional<std::string> fen = random_endgame(rng);
    if (!fen) continue;
    EXPECT_EQ(our_verdict(handle, *fen), fathom_verdict(*fen)) << *fen;
    ++compared;
  }
}

}  // namespace
}  // namespace vantorelle
