/*
 * Turns a PGN file into a list of openings that are made only when taken. index_pgn_book opens the
 * file, and check_pgn_book reads every game and returns the offsets of the games that give
 * openings; PgnList keeps only those offsets. Taking an opening scans the file again from its
 * game's offset with for_each_game, which stops after the first finished game. game_opening
 * replays that game's moves from the position start_of sets up, cut at the ply limit.
 * read_pgn_book builds the same list and then makes every opening at once.
 */
#include "openings/pgnbook.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>

#include "chess/chess_game.hpp"
#include "chess/variant_start.hpp"
#include "openings/pgnbook_check.hpp"
#include "openings/source_file.hpp"
#include "platform/path_text.hpp"
#include "records/pgn_reader.hpp"
#include "records/pgn_scanner.hpp"
#include "util/packed_numbers.hpp"

namespace vantorelle {
namespace {

// A game of a few dozen moves at one read; a longer one takes more.
constexpr std::size_t kGameChunk = 4096;

// The position a game starts from, with the opening fields that describe it.
Result<ChessGame> start_of(const PgnGame& game, const std::string& file, VariantKind variant,
                           Opening& opening) {
  const std::string* fen = game.tag("FEN");
  opening.variant = rules_of_game(fen != nullptr, game.tag("Variant"), variant);
  std::optional<std::string> setup = setup_of(fen, opening.variant);
  // With no setup FEN (Standard rules and no FEN tag) the game starts from the standard position,
  // and the opening's fen and setup_fen stay empty. Under Chess960 rules setup_of gives a FEN even
  // without a tag, so both fields are filled.
  if (!setup) return game_from_startpos();
  auto start = game_from_fen(*setup, opening.variant);
  if (!start)
    return std::unexpected(game_error(file, game.number, fmt::format("{}", start.error())));
  opening.fen = setup;
  opening.setup_fen = std::move(setup);
  return start;
}

// The game's opening, or nothing when it has no moves and no start position of its own.
Result<std::optional<Opening>> game_opening(const PgnGame& game, const std::string& file,
                                            std::uint32_t plies, VariantKind variant) {
  Opening opening;
  auto board = start_of(game, file, variant, opening);
  if (!board) return std::unexpected(std::move(board).error());
  std::vector<std::string> sans;
  for (const std::string& token : game.moves) {
    // A limit of 0 keeps every move. With plies 8 the ninth token and every later one is never
    // applied, so it is never checked.
    if (plies != 0 && sans.size() >= plies) break;
    auto san = apply_move_text(*board, token);
    if (!san) {
      return std::unexpected(game_error(file, game.number, illegal_book_move(token)));
    }
    sans.push_back(std::move(*san));
  }
  // The test is on the FEN tag, not on the setup. A Chess960 game with no tag and no moves
  // therefore gives nothing, and the empty optional tells the caller to drop the game.
  if (sans.empty() && game.tag("FEN") == nullptr) return std::optional<Opening>();
  if (!sans.empty()) opening.san_line = fmt::format("{}", fmt::join(sans, " "));
  // The moves are taken from the board, so they are the UCI forms of the moves applied, not the
  // tokens as written.
  opening.moves = board->moves();
  return std::optional<Opening>(std::move(opening));
}

// The games of a source from one offset on, each made into its opening as it ends.
template <typename TakeGame>
Result<void> for_each_game(const OpeningSource& source, std::uint64_t from, TakeGame&& take,
                           std::size_t chunk = platform::kFileChunk) {
  PgnGameCollector games;
  PgnScanner scanner(games);
  bool stopped = false;
  auto read = for_each_source_line(
      source, from,
      [&](const platform::FileLine& line) {
        scanner.line(line.text, line.start);
        auto game = games.take_game();
        // stopped is set only when a finished game was handed to take and take returned false.
        stopped = game && !take(*game);
        return !stopped;
      },
      chunk);
  if (!read) return std::unexpected(std::move(read).error());
  // After a stop the wanted game has been taken, so the scanner is not finished and no trailing
  // game is offered.
  if (stopped) return {};
  // The last game of the file has no following line to close it. Finishing at the source size ends
  // that game so it is offered too.
  scanner.finish(source.size);
  if (auto game = games.take_game()) take(*game);
  return {};
}

class PgnList final : public OpeningList {
 public:
  PgnList(OpeningSource source, RangeOffsets games, std::uint32_t plies, VariantKind variant)
      : source_(std::move(source)),
        file_(path_display(source_.path)),
        label_(source_label(source_.path)),
        games_(std::move(games)),
        plies_(plies),
        variant_(variant) {}

  std::size_t size() const override { return games_.size(); }

  Result<SharedOpening> at(std::size_t position) const override {
    std::optional<Opening> opening;
    auto read = for_each_game(
        source_, games_[position],
        [&](const PgnGame& game) {
          // Only the first game met from the offset is used. If making it fails, or it gives no
          // opening, opening stays empty, and the error from game_opening is not passed on.
          if (auto made = game_opening(game, file_, plies_, variant_); made && *made) {
            opening = std::move(**made);
          }
          return false;
        },
        kGameChunk);
    if (!read) return std::unexpected(std::move(read).error());
    // The offset was kept for a game that gave an opening when the file was checked. Getting none
    // now means the file no longer holds what it held.
    if (!opening) return std::unexpected(changed_source_error(source_.path));
    // label and index are set here rather than in game_opening. The index is the position in this
    // list, which counts only the games that give openings.
    opening->label = label_;
    opening->index = position;
    return SharedOpening(std::move(*opening));
  }

 private:
  OpeningSource source_;
  std::string file_;
  std::string label_;
  RangeOffsets games_;  // where each game that gives an opening starts
  std::uint32_t plies_;
  VariantKind variant_;
};

}  // namespace

Result<std::shared_ptr<const OpeningList>> index_pgn_book(const std::filesystem::path& path,
                                                          std::uint32_t plies, VariantKind variant,
                                                          const BookSplit& split) {
  auto source = open_opening_source(path);
  if (!source) return std::unexpected(std::move(source).error());
  // The whole file is read and checked before the list exists, so the first bad game fails the
  // book here.
  auto games = check_pgn_book(*source, plies, variant, split);
  if (!games) return std::unexpected(std::move(games).error());
  return std::make_shared<const PgnList>(std::move(*source), std::move(*games), plies, variant);
}

Result<std::vector<Opening>> read_pgn_book(const std::filesystem::path& path, std::uint32_t plies,
                                           VariantKind variant) {
  // The list is built with the default split.
  auto list = index_pgn_book(path, plies, variant);
  if (!list) return std::unexpected(std::move(list).error());
  return all_openings(**list);
}

}  // namespace vantorelle
