// perft FEN DEPTH: prints the number of leaf nodes of the legal move tree.
//
// Chess960 castling is recognised from the castling field: Shredder-FEN file letters, or X-FEN
// letters K, Q, k, q that cannot mean standard castling (king off the e-file or no rook in the
// corner) read the position as Chess960.
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "chess/chess_game.hpp"

namespace {

using vantorelle::ChessGame;

// The castling field of a FEN, "-" when it has none.
std::string castling_field(const std::string& fen) {
  std::istringstream fields(fen);
  std::string field;
  for (int i = 0; i < 3; ++i) {
    if (!(fields >> field)) return "-";
  }
  return field;
}

// Chess960 when the FEN's castling rights need it: file letters, or rights whose king and rook
// are not where standard chess keeps them (standard reading refuses those).
vantorelle::VariantKind variant_of(const std::string& fen) {
  using vantorelle::VariantKind;
  const std::string field = castling_field(fen);
  if (field.find_first_not_of("KQkq-") != std::string::npos) return VariantKind::Chess960;
  return vantorelle::game_from_fen(fen, VariantKind::Standard) ? VariantKind::Standard
                                                               : VariantKind::Chess960;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: perft FEN DEPTH\n");
    return 2;
  }
  const std::string fen = argv[1];
  const std::string_view depth_text = argv[2];
  int depth = 0;
  const auto [end, ec] =
      std::from_chars(depth_text.data(), depth_text.data() + depth_text.size(), depth);
  if (ec != std::errc() || end != depth_text.data() + depth_text.size() || depth < 0) {
    std::fprintf(stderr, "perft: bad depth '%s'\n", argv[2]);
    return 2;
  }
  const auto game = vantorelle::game_from_fen(fen, variant_of(fen));
  if (!game) {
    std::fprintf(stderr, "perft: %s\n", game.error().display().c_str());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(vantorelle::perft(game->board(), depth)));
  return 0;
}
