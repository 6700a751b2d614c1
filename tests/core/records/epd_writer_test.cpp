/*
 * Checks the one-line EPD form of a finished game and appending such lines to a file. The line is
 * the final FEN's position fields followed by a c0 opcode that quotes the PGN result and the
 * reason's text. The second test appends the same game twice under a fresh subdirectory of a
 * temporary directory, and expects exactly two lines.
 */
#include "records/epd_writer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../platform/temp_dir.hpp"

namespace vantorelle {
namespace {

// Fills only what the EPD line reads, the final position and the result. The loser defaults to
// none, which suits reasons whose text names no side.
GameRecord finished(std::string final_fen, GameOutcome outcome, Termination reason,
                    std::optional<Color> loser = std::nullopt) {
  GameRecord record;
  record.result.outcome = outcome;
  record.result.reason = reason;
  record.result.loser_at_fault = loser;
  record.final_fen = std::move(final_fen);
  return record;
}

// The FEN's halfmove and fullmove counters are dropped: "12 80" vanishes. Whatever fields come
// before them are kept as given, so "K1k5 b" yields just "K1k5 b" before c0.
TEST(EpdWriterTest, FinalPositionWithResultOpcode) {
  const struct {
    GameRecord record;
    std::string line;
  } cases[] = {
      {finished("8/8/8/8/8/8/8/K1k5 w - - 12 80", GameOutcome::Draw, Termination::DrawAgreement),
       "8/8/8/8/8/8/8/K1k5 w - - c0 \"1/2-1/2 Draw by agreement\";\n"},
      {finished("r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4",
                GameOutcome::WhiteWins, Termination::Checkmate),
       "r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - c0 \"1-0 White mates\";\n"},
      {finished("8/8/8/8/8/8/8/K1k5 b", GameOutcome::WhiteWins, Termination::TimeForfeit,
                Color::Black),
       "8/8/8/8/8/8/8/K1k5 b c0 \"1-0 Black loses on time\";\n"},
      {finished("8/8/8/8/8/8/8/K1k5 w - - 0 1", GameOutcome::Unterminated,
                Termination::Unterminated),
       "8/8/8/8/8/8/8/K1k5 w - - c0 \"* Unterminated\";\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(epd_line(c.record), c.line);
  }
}

TEST(EpdWriterTest, AppendsOneLinePerGame) {
  testing::TempDir dir;
  const auto path = dir.path() / "new" / "games.epd";
  auto draw = finished("8/8/8/8/8/8/8/K1k5 w - - 0 1", GameOutcome::Draw, Termination::Stalemate);
  ASSERT_TRUE(epd_result_line(path, draw));
  // The second call must add a line rather than overwrite, so the file holds both lines in order.
  ASSERT_TRUE(epd_result_line(path, draw));
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all,
            "8/8/8/8/8/8/8/K1k5 w - - c0 \"1/2-1/2 Stalemate\";\n"
            "8/8/8/8/8/8/8/K1k5 w - - c0 \"1/2-1/2 Stalemate\";\n");
}

}  // namespace
}  // namespace vantorelle
