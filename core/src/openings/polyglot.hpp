// Polyglot opening books: an engine's own book in the game loop, and random-walk openings.
//
// A book is read once and afterwards only read, so one book may serve several game workers at
// the same time. Entries are held sorted by key (file order kept among equal keys), so a probe
// is two binary searches and a walk over the entries of one position.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chess/chess_game.hpp"
#include "error.hpp"
#include "openings/opening.hpp"
#include "util/rng.hpp"

namespace vantorelle {

struct PolyglotEntry {
  std::uint64_t key = 0;
  // To-file in bits 0-2, to-rank 3-5, from-file 6-8, from-rank 9-11, promotion 12-14
  // (0 none, 1 knight, 2 bishop, 3 rook, 4 queen).
  std::uint16_t move = 0;
  std::uint16_t weight = 0;
  friend bool operator==(const PolyglotEntry&, const PolyglotEntry&) = default;
};

struct PolyglotBook {
  std::vector<PolyglotEntry> entries{};  // sorted by key, stably
  std::string label{};                   // the file's name
};

// The book file's 16-byte big-endian records (key, move, weight, and a learn field that is
// dropped). An empty file is a book without entries. Opening errors: "reading '{}': {}",
// "'{}' is not a Polyglot book (size not a multiple of 16)".
Result<PolyglotBook> load_polyglot_book(const std::filesystem::path& path);

// The same book, read once for the process: an engine's book checked by the preflight is the
// book its run plays with, not a second reading. A file whose size or modification time changed
// since is read anew.
Result<std::shared_ptr<const PolyglotBook>> load_shared_polyglot_book(
    const std::filesystem::path& path);

// The position's Polyglot key. The en-passant file counts only when a pawn of the side to move
// stands beside the pawn that just made its double step.
std::uint64_t polyglot_key(const ChessGame& game);

// A book move of the position, chosen at random in proportion to the weights (uniformly when all
// weights are 0), as UCI text; nothing when the book has no entry for the position or the chosen
// entry is not a legal move here. Only the chosen entry is tried.
std::optional<std::string> probe_polyglot_book(const PolyglotBook& book, const ChessGame& game,
                                               Rng& rng);

// Openings made by up to 1024 random walks from the standard position, each of at most `plies`
// book moves, walk i drawing from a generator seeded with seed + i. A walk also ends before a
// move that would bring back a position of its own line. A walk's line is kept when
// it has moves and no earlier walk had the same line, until 256 are kept. Opening error when
// none is kept: "book '{}' has no moves from the start position".
Result<std::vector<Opening>> polyglot_random_openings(const PolyglotBook& book, std::uint32_t plies,
                                                      std::uint64_t seed);

}  // namespace vantorelle
