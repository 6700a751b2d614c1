/*
 * Builds openings that run under Chess960 rules. variant_start_opening makes one opening from a
 * White and a Black start number. chess960_openings calls it with the same number for both sides,
 * and random_dfrc_openings calls it with two numbers drawn independently. as_chess960_opening
 * converts a standard opening by replaying its moves on a standard game and a Chess960 game side
 * by side.
 */
#include "openings/variant_openings.hpp"

#include <fmt/format.h>

#include "chess/chess_game.hpp"
#include "chess/variant_start.hpp"
#include "config/enums.hpp"

namespace vantorelle {

Opening variant_start_opening(std::uint32_t white, std::uint32_t black, std::uint64_t index,
                              VariantKind kind) {
  // One FEN serves as both the position and the setup, since the opening has no moves.
  const std::string fen = dfrc_start_fen(white, black);
  return Opening{
      .label = fmt::format("{}:{}/{}", spelling(kind), white, black),
      .fen = fen,
      .san_line = std::nullopt,
      .index = index,
      .moves = {},
      .setup_fen = fen,
      .variant = VariantKind::Chess960,
  };
}

std::vector<Opening> chess960_openings(std::span<const std::uint32_t> numbers,
                                       std::uint64_t first_index) {
  std::vector<Opening> openings;
  openings.reserve(numbers.size());
  for (const std::uint32_t n : numbers) {
    // The index is first_index plus the openings already built, so numbers {5, 7} with first_index
    // 10 get indexes 10 and 11.
    openings.push_back(
        variant_start_opening(n, n, first_index + openings.size(), VariantKind::Chess960));
  }
  return openings;
}

Result<Opening> as_chess960_opening(Opening opening) {
  // An opening already under Chess960 rules is returned unchanged.
  if (chess960_rules(opening.variant)) return opening;
  std::string setup =
      opening.setup_fen.value_or(dfrc_start_fen(kClassicalStartNumber, kClassicalStartNumber));
  // Without a setup FEN, the standard game starts from the start position and the Chess960 game
  // reads the classical start number's FEN.
  Result<ChessGame> standard = opening.setup_fen ? game_from_fen(setup, VariantKind::Standard)
                                                 : Result<ChessGame>(game_from_startpos());
  if (!standard) return std::unexpected(std::move(standard).error());
  Result<ChessGame> chess960 = game_from_fen(setup, VariantKind::Chess960);
  if (!chess960) return std::unexpected(std::move(chess960).error());
  // Both games hold castling as the king taking its rook; only the texts differ.
  for (std::string& text : opening.moves) {
    // Each move is read on the standard game and rewritten in the Chess960 game's text. It is then
    // played on both games, so the next move is read against matching positions.
    Result<Move> move = parse_uci_move(*standard, text);
    if (!move) return std::unexpected(std::move(move).error());
    text = move_to_uci(*chess960, *move);
    play_move(*standard, *move);
    play_move(*chess960, *move);
  }
  if (!opening.fen) opening.fen = setup;
  opening.setup_fen = std::move(setup);
  opening.variant = VariantKind::Chess960;
  return opening;
}

std::vector<Opening> random_dfrc_openings(Rng& rng, std::uint64_t first, std::uint64_t end) {
  std::vector<Opening> openings;
  for (std::uint64_t index = first; index < end; ++index) {
    // White's number is drawn before Black's for each index, so the openings depend on the rng's
    // state. An empty range draws nothing.
    const auto white = static_cast<std::uint32_t>(rng.below(kChess960Positions));
    const auto black = static_cast<std::uint32_t>(rng.below(kChess960Positions));
    openings.push_back(variant_start_opening(white, black, index, VariantKind::Dfrc));
  }
  return openings;
}

}  // namespace vantorelle
