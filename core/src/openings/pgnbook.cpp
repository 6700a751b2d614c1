#include "openings/pgnbook.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string>

#include "chess/chess_game.hpp"
#include "chess/variant_start.hpp"
#include "openings/source_file.hpp"
#include "platform/path_text.hpp"
#include "records/pgn_reader.hpp"
#include "records/pgn_scanner.hpp"
#include "util/packed_numbers.hpp"
#include "util/text.hpp"

namespace vantorelle {
namespace {

// A game of a few dozen moves at one read; a longer one takes more.
constexpr std::size_t kGameChunk = 4096;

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
Result<ChessGame> start_of(const PgnGame& game, const std::string& file, VariantKind variant,
                           Opening& opening) {
  const std::string* fen = game.tag("FEN");
  const bool chess960 =
      chess960_rules(variant) || (fen != nullptr && names_chess960(game.tag("Variant")));
  opening.variant = chess960 ? VariantKind::Chess960 : VariantKind::Standard;
  if (fen == nullptr && !chess960) return game_from_startpos();
  std::string setup =
      fen != nullptr ? *fen : dfrc_start_fen(kClassicalStartNumber, kClassicalStartNumber);
  auto start = game_from_fen(setup, opening.variant);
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
                                          std::uint32_t plies, VariantKind variant) {
  Opening opening;
  auto board = start_of(game, file, variant, opening);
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
        stopped = game && !take(*game);
        return !stopped;
      },
      chunk);
  if (!read) return std::unexpected(std::move(read).error());
  if (stopped) return {};
  scanner.finish(source.size);
  if (auto game = games.take_game()) take(*game);
  return {};
}

class PgnList final : public OpeningList {
 public:
  PgnList(OpeningSource source, PackedNumbers games, std::uint32_t plies, VariantKind variant)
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
          if (auto made = opening_of(game, file_, plies_, variant_); made && *made) {
            opening = std::move(**made);
          }
          return false;
        },
        kGameChunk);
    if (!read) return std::unexpected(std::move(read).error());
    if (!opening) return std::unexpected(changed_source_error(source_.path));
    opening->label = label_;
    opening->index = position;
    return SharedOpening(std::move(*opening));
  }

 private:
  OpeningSource source_;
  std::string file_;
  std::string label_;
  PackedNumbers games_;  // where each game that gives an opening starts
  std::uint32_t plies_;
  VariantKind variant_;
};

}  // namespace

Result<std::shared_ptr<const OpeningList>> index_pgn_book(const std::filesystem::path& path,
                                                          std::uint32_t plies,
                                                          VariantKind variant) {
  auto source = open_opening_source(path);
  if (!source) return std::unexpected(std::move(source).error());
  const std::string file = path_display(path);
  PackedNumbers games(source->size);
  std::optional<CoreError> failure;
  auto read = for_each_game(*source, 0, [&](const PgnGame& game) {
    auto opening = opening_of(game, file, plies, variant);
    if (!opening) {
      failure = std::move(opening).error();
      return false;
    }
    if (*opening) games.push_back(game.start);
    return true;
  });
  if (!read) return std::unexpected(std::move(read).error());
  if (failure) return std::unexpected(std::move(*failure));
  games.shrink_to_fit();
  return std::make_shared<const PgnList>(std::move(*source), std::move(games), plies, variant);
}

Result<std::vector<Opening>> read_pgn_book(const std::filesystem::path& path, std::uint32_t plies,
                                           VariantKind variant) {
  auto list = index_pgn_book(path, plies, variant);
  if (!list) return std::unexpected(std::move(list).error());
  return all_openings(**list);
}

}  // namespace vantorelle
