// FEN and move texts. The first line is a FEN (the first byte's low bit picks Chess960), every
// further word a move in UCI or SAN. After every move the position's FEN must read back into the
// same FEN, and every legal move's SAN and UCI text must name that move again.
#include <string>

#include "chess/chess_game.hpp"
#include "chess/san.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vantorelle;

void check_position(const ChessGame& game) {
  const std::string fen = position_fen(game);
  auto again = game_from_fen(fen, game.variant());
  fuzz::require(again.has_value(), "a written FEN reads back");
  fuzz::require(position_fen(*again) == fen, "a written FEN reads back to the same FEN");
  (void)game_status(game);
  for (Move move : legal_moves(game)) {
    auto by_san = parse_san(game.board(), move_to_san(game, move));
    fuzz::require(by_san && *by_san == move, "SAN names its move");
    auto by_uci = parse_uci_move(game, move_to_uci(game, move));
    fuzz::require(by_uci && *by_uci == move, "UCI text names its move");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const VariantKind variant = (data[0] & 1) != 0 ? VariantKind::Chess960 : VariantKind::Standard;
  std::string_view text = fuzz::as_text(data + 1, size - 1);
  const std::size_t line_end = text.find('\n');
  auto game = game_from_fen(text.substr(0, line_end), variant);
  if (!game) return 0;
  check_position(*game);
  if (line_end == std::string_view::npos) return 0;
  text.remove_prefix(line_end + 1);
  int moves = 0;
  while (!text.empty() && moves < 64) {
    const std::size_t word_end = text.find(' ');
    const std::string_view word = text.substr(0, word_end);
    text.remove_prefix(word_end == std::string_view::npos ? text.size() : word_end + 1);
    (void)parse_san(game->board(), word);
    if (apply_move_text(*game, word)) {
      ++moves;
      check_position(*game);
    }
  }
  return 0;
}
