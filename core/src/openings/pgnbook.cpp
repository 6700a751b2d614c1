#include "openings/pgnbook.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string>

#include "chess/chess_game.hpp"
#include "chess/variant_start.hpp"
#include "openings/source_file.hpp"
#include "records/pgn_reader.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The Variant tag values that writers use for Chess960.
constexpr std::array<std::string_view, 4> kChess960Variants = {"chess960", "chess 960",
                                                               "fischerandom", "fischer random"};

bool names_chess960(const std::string* variant) {
  if (variant == nullptr) return false;
  return std::ranges::any_of(kChess960Variants, [&](std::string_view name) {
    return equals_ignoring_ascii_case(*variant, name);
  });
}

// The position a game starts from, with the opening fields that describe it. In a Chess960
// suite a game without a FEN tag starts from the classical setup as a Chess960 position.
Result<ChessGame> start_of(const PgnGame& game, const std::string& file, bool chess960,
                           Opening& opening) {
  const std::string* fen = game.tag("FEN");
  opening.chess960 = chess960 || (fen != nullptr && names_chess960(game.tag("Variant")));
  if (fen == nullptr && !opening.chess960) return game_from_startpos();
  std::string setup =
      fen != nullptr ? *fen : dfrc_start_fen(kClassicalStartNumber, kClassicalStartNumber);
  auto start = game_from_fen(setup, opening.chess960);
  if (!start) {
    return std::unexpected(
        CoreError::opening(fmt::format("{} game {}: {}", file, game.number, start.error())));
  }
  opening.fen = setup;
  opening.setup_fen = std::move(setup);
  return start;
}

// The game's opening, or nothing when it has no moves and no start position of its own.
Result<std::optional<Opening>> opening_of(const PgnGame& game, const std::string& file,
                                          std::uint32_t plies, bool chess960) {
  Opening opening;
  auto board = start_of(game, file, chess960, opening);
  if (!board) return std::unexpected(std::move(board).error());
  std::vector<std::string> sans;
  for (const std::string& token : game.moves) {
    if (plies != 0 && sans.size() >= plies) break;
    auto san = apply_move_text(*board, token);
    if (!san) {
      return std::unexpected(CoreError::opening(
          fmt::format("{} game {}: illegal book move '{}'", file, game.number, token)));
    }
    sans.push_back(std::move(*san));
  }
  if (sans.empty() && game.tag("FEN") == nullptr) return std::optional<Opening>();
  if (!sans.empty()) opening.san_line = fmt::format("{}", fmt::join(sans, " "));
  opening.moves = board->moves();
  return std::optional<Opening>(std::move(opening));
}

}  // namespace

Result<std::vector<Opening>> read_pgn_book(const std::filesystem::path& path, std::uint32_t plies,
                                           bool chess960) {
  auto text = read_opening_text(path);
  if (!text) return std::unexpected(std::move(text).error());
  const std::string file = utf8_lossy(path.native());
  const std::string label = source_label(path);
  std::vector<Opening> openings;
  PgnReader reader(*text);
  while (auto game = reader.next()) {
    auto opening = opening_of(*game, file, plies, chess960);
    if (!opening) return std::unexpected(std::move(opening).error());
    if (!*opening) continue;
    (*opening)->label = label;
    (*opening)->index = openings.size();
    openings.push_back(std::move(**opening));
  }
  return openings;
}

}  // namespace vantorelle
