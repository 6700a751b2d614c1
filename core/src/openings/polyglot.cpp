/*
 * Loads Polyglot books and walks them. load_polyglot_book reads the file's 16-byte big-endian
 * records into entries sorted by key. load_shared_polyglot_book keeps one loaded book per path for
 * as long as the file's stamp is unchanged. probe_polyglot_book hashes the game's position with
 * the Polyglot random table and binary-searches the run of entries with that key. It then picks
 * one entry by weight and turns its packed move into a move that is legal in the game.
 * polyglot_random_openings repeats seeded random walks from the start position to gather up to 256
 * distinct openings.
 */
#include "openings/polyglot.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "openings/polyglot_random.hpp"
#include "openings/source_file.hpp"
#include "platform/file_io.hpp"
#include "platform/path_text.hpp"

namespace vantorelle {
namespace {

constexpr std::size_t kEntryBytes = 16;
// At most 1024 walks are tried and at most 256 openings kept, so a small book whose walks repeat
// stops after 1024 tries.
constexpr std::uint64_t kMaxWalks = 1024;
constexpr std::size_t kMaxWalkOpenings = 256;

// Books written for standard chess encode castling as the king taking its rook.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kCastlingForms = {{
    {"e1h1", "e1g1"},
    {"e1a1", "e1c1"},
    {"e8h8", "e8g8"},
    {"e8a8", "e8c8"},
}};

// Bytes are read most significant first: the bytes 01 02 give 0x0102, which is 258.
std::uint64_t read_big_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

// A record is read as an 8-byte key, a 2-byte move and a 2-byte weight. Its last four bytes are
// never read.
PolyglotEntry entry_at(std::string_view record) {
  return PolyglotEntry{.key = read_big_endian(record.substr(0, 8)),
                       .move = static_cast<std::uint16_t>(read_big_endian(record.substr(8, 2))),
                       .weight = static_cast<std::uint16_t>(read_big_endian(record.substr(10, 2)))};
}

std::uint64_t piece_keys(const Position& position) {
  std::uint64_t key = 0;
  for (Color color : {Color::White, Color::Black}) {
    for (int kind = 0; kind < kPieceKindCount; ++kind) {
      // The table index is 64 × (2 × kind + 1 for White or 0 for Black) plus the square. Each
      // colour and kind gets its own block of 64: kind 0 Black uses 0–63 and kind 0 White uses
      // 64–127.
      const std::size_t base = 64 * (2 * kind + (color == Color::White ? 1 : 0));
      Bitboard pieces = position.pieces(color, static_cast<PieceKind>(kind));
      while (pieces != 0) key ^= kPolyglotRandom64[base + pop_lowest(pieces)];
    }
  }
  return key;
}

std::uint64_t castling_keys(const Position& position) {
  std::uint64_t key = 0;
  // Four slots follow kPolyglotCastlingOffset: White short, White long, Black short, Black long.
  // The index advances whether or not a right is held, so each right keeps its own slot.
  std::size_t index = kPolyglotCastlingOffset;
  for (Color color : {Color::White, Color::Black}) {
    for (CastlingSide side : {CastlingSide::Short, CastlingSide::Long}) {
      if (position.castling_rook(color, side)) key ^= kPolyglotRandom64[index];
      ++index;
    }
  }
  return key;
}

// Counts the double step's file when a pawn of the mover stands beside the pawn that made it,
// whether or not the capture would be legal.
std::uint64_t en_passant_key(const Position& position) {
  auto target = position.ep_square();
  if (!target) return 0;
  const Color mover = position.side_to_move();
  // The pawn that made the double step stands one rank past the target, seen from the mover. With
  // White to move and target e6, pushed is e5.
  const Square pushed = mover == Color::White ? *target - 8 : *target + 8;
  const Bitboard beside = shift_east(square_bb(pushed)) | shift_west(square_bb(pushed));
  if ((beside & position.pieces(mover, PieceKind::Pawn)) == 0) return 0;
  return kPolyglotRandom64[kPolyglotEnPassantOffset + square_file(*target)];
}

std::uint64_t position_key(const Position& position) {
  std::uint64_t key = piece_keys(position) ^ castling_keys(position) ^ en_passant_key(position);
  // The turn key is mixed in only when White is to move.
  if (position.side_to_move() == Color::White) key ^= kPolyglotRandom64[kPolyglotTurnOffset];
  return key;
}

// Picks an entry with probability in proportion to its weight. With weights 3 and 1 the total is
// 4: r of 0, 1 or 2 picks the first entry and r of 3 picks the second. When every weight is 0,
// each entry is equally likely.
const PolyglotEntry& choose_entry(std::span<const PolyglotEntry> run, Rng& rng) {
  std::uint64_t total = 0;
  for (const PolyglotEntry& entry : run) total += entry.weight;
  if (total == 0) return run[rng.below(run.size())];
  std::uint64_t r = rng.below(total);
  for (const PolyglotEntry& entry : run) {
    if (r < entry.weight) return entry;
    r -= entry.weight;
  }
  return run.back();
}

// Bits 0–2 hold the to-file, 3–5 the to-rank, 6–8 the from-file and 9–11 the from-rank. Bits 12–14
// hold the promotion, 1 for a knight up to 4 for a queen. For example, from-file 4, from-rank 1,
// to-file 4, to-rank 3 gives "e2e4", and a promotion code above 4 gives nothing.
std::optional<std::string> move_text(std::uint16_t move) {
  const int promotion = (move >> 12) & 7;
  if (promotion > 4) return std::nullopt;
  std::string text;
  text += static_cast<char>('a' + ((move >> 6) & 7));
  text += static_cast<char>('1' + ((move >> 9) & 7));
  text += static_cast<char>('a' + (move & 7));
  text += static_cast<char>('1' + ((move >> 3) & 7));
  if (promotion != 0) text += "nbrq"[promotion - 1];
  return text;
}

// A move the game accepts is written as move_to_uci gives it. Otherwise the four king-takes-rook
// forms are mapped to the king's two-square move, and only when that move is legal.
std::optional<std::string> legal_text(const ChessGame& game, const std::string& text) {
  if (auto move = parse_uci_move(game, text)) return move_to_uci(game, *move);
  for (auto [book_form, king_form] : kCastlingForms) {
    if (text == book_form && parse_uci_move(game, king_form)) return std::string(king_form);
  }
  return std::nullopt;
}

// One walk's line: the UCI moves and their SAN.
struct Walk {
  std::vector<std::string> moves;
  std::vector<std::string> sans;
};

// A walk stops before a move that would bring back a position it has passed through: a book
// whose moves lead in a circle would otherwise be walked round it up to `plies` times over.
Walk random_walk(const PolyglotBook& book, std::uint32_t plies, std::uint64_t seed) {
  Rng rng(seed);
  ChessGame game = game_from_startpos();
  Walk walk;
  // passed starts with the start position's key. A move whose resulting key is already in it ends
  // the walk before the move is played.
  std::unordered_set<std::uint64_t> passed{position_key(game.board())};
  for (std::uint32_t ply = 0; ply < plies; ++ply) {
    // The walk also ends at a position the book has no move for, or whose entry gives no legal
    // move.
    auto text = probe_polyglot_book(book, game, rng);
    if (!text) break;
    auto move = parse_uci_move(game, *text);
    if (!move) break;
    Position next = game.board();
    next.make_move(*move);
    if (!passed.insert(position_key(next)).second) break;
    walk.sans.push_back(play_move(game, *move));
  }
  // moves are the UCI moves the game recorded, and sans are the SAN texts play_move returned, one
  // for each of those moves.
  walk.moves = game.moves();
  return walk;
}

}  // namespace

Result<PolyglotBook> load_polyglot_book(const std::filesystem::path& path) {
  auto source = open_opening_source(path);
  if (!source) return std::unexpected(std::move(source).error());
  // The size must be a whole number of entries: a 40-byte file is refused, since 40 % 16 = 8.
  if (source->size % kEntryBytes != 0) {
    return std::unexpected(CoreError::opening(fmt::format(
        "'{}' is not a Polyglot book (size not a multiple of 16)", path_display(path))));
  }
  // Text of a size of whole entries reads as a book that nothing is ever found in.
  if (auto wrong =
          wrong_opening_file_error(path, BookFormat::Polyglot, OpeningFileUse::EngineBook)) {
    return std::unexpected(std::move(*wrong));
  }
  PolyglotBook book{.label = source_label(path)};
  book.entries.reserve(static_cast<std::size_t>(source->size / kEntryBytes));
  // Read in chunks of whole entries, so that a large book is never held twice.
  std::vector<char> chunk(kEntryBytes * 4096);
  for (std::uint64_t offset = 0; offset < source->size;) {
    auto n = platform::read_at(source->fd.get(), offset, chunk);
    if (!n) return std::unexpected(opening_read_error(path, n.error()));
    // A read of zero bytes, or of a part entry, before the size first seen is reached means the
    // file changed after it was sized. The zero case also keeps the loop from spinning.
    if (*n % kEntryBytes != 0 || *n == 0) return std::unexpected(changed_source_error(path));
    for (std::string_view rest(chunk.data(), *n); !rest.empty(); rest.remove_prefix(kEntryBytes)) {
      book.entries.push_back(entry_at(rest.substr(0, kEntryBytes)));
    }
    offset += *n;
  }
  // Books are written sorted; sorting one again would cost half its size in memory once more.
  if (!std::ranges::is_sorted(book.entries, {}, &PolyglotEntry::key)) {
    // A stable sort keeps entries with the same key in file order.
    std::ranges::stable_sort(book.entries, {}, &PolyglotEntry::key);
  }
  return book;
}

Result<std::shared_ptr<const PolyglotBook>> load_shared_polyglot_book(
    const std::filesystem::path& path) {
  struct Held {
    FileStamp stamp;
    std::shared_ptr<const PolyglotBook> book;
  };
  static std::mutex mutex;
  // The cache lasts for the whole program. A path's book is replaced only when that path is loaded
  // again with a different stamp.
  static std::map<std::filesystem::path, Held> held;
  // Looked at before reading: a file changed while it is read gets a newer time than this.
  const std::optional<FileStamp> stamp = file_stamp(path);
  // The lock is held through loading, so callers for any path wait, and one book is never loaded
  // twice at once.
  std::lock_guard lock(mutex);
  // The cached book is used only when the stamp could be read and equals the one stored. With no
  // stamp the book is loaded on every call and never stored.
  if (auto found = held.find(path); stamp && found != held.end() && found->second.stamp == *stamp) {
    return found->second.book;
  }
  auto book = load_polyglot_book(path);
  if (!book) return std::unexpected(std::move(book).error());
  auto shared = std::make_shared<const PolyglotBook>(std::move(*book));
  if (stamp) held.insert_or_assign(path, Held{*stamp, shared});
  return shared;
}

std::uint64_t polyglot_key(const ChessGame& game) {
  return position_key(game.board());
}

std::optional<std::string> probe_polyglot_book(const PolyglotBook& book, const ChessGame& game,
                                               Rng& rng) {
  // equal_range needs the entries sorted by key, which load_polyglot_book ensures.
  auto run = std::ranges::equal_range(book.entries, polyglot_key(game), {}, &PolyglotEntry::key);
  if (run.empty()) return std::nullopt;
  // An entry whose move cannot be decoded, or is not legal here, gives nothing; no other entry of
  // the run is tried.
  auto text = move_text(choose_entry(run, rng).move);
  if (!text) return std::nullopt;
  return legal_text(game, *text);
}

Result<std::vector<Opening>> polyglot_random_openings(const PolyglotBook& book, std::uint32_t plies,
                                                      std::uint64_t seed) {
  std::vector<Opening> openings;
  std::unordered_set<std::string> lines;
  for (std::uint64_t i = 0; i < kMaxWalks && openings.size() < kMaxWalkOpenings; ++i) {
    // Walk i uses seed + i, so the same seed and book give the same openings.
    Walk walk = random_walk(book, plies, seed + i);
    if (walk.moves.empty()) continue;
    // Repeated lines are found by their space-joined UCI moves, and walks without a move are
    // skipped first.
    if (!lines.insert(fmt::format("{}", fmt::join(walk.moves, " "))).second) continue;
    // The index is the number of openings kept before this one, so indexes run 0, 1, 2 with no
    // gaps left by skipped walks. The opening has no FEN and keeps the default Standard variant.
    openings.push_back(Opening{.label = book.label,
                               .san_line = fmt::format("{}", fmt::join(walk.sans, " ")),
                               .index = openings.size(),
                               .moves = std::move(walk.moves)});
  }
  // This happens when no walk made a move, which is always the case with plies 0.
  if (openings.empty()) {
    return std::unexpected(CoreError::opening(
        fmt::format("book '{}' has no moves from the start position", book.label)));
  }
  return openings;
}

}  // namespace vantorelle
