/*
 * Sets up games from the standard start or a FEN, turns UCI or SAN text into legal moves, plays
 * them, and writes FEN and UCI text and the game's status. FEN reading runs game_from_fen →
 * read_fen_setup → split_fields → read_six_fields → read_board_fields. Move text runs
 * apply_move_text → parse_move_text (UCI first, then SAN) → play_move. play_move is the one writer
 * of a game's private state: clocks, repetition history, the UCI record and the board. It must
 * read the board before make_move changes it.
 */
#include "chess/chess_game.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <span>

#include "chess/fen.hpp"
#include "chess/san.hpp"
#include "util/number_reading.hpp"

namespace vantorelle {

namespace {

// Counters stop at this value instead of wrapping to 0, so a clock given as 4294967295 stays
// there.
constexpr std::uint32_t kCounterMax = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturating_increment(std::uint32_t n) {
  return n == kCounterMax ? n : n + 1;
}

CoreError bad_fen(std::string_view fen) {
  return CoreError::chess(fmt::format("bad FEN '{}'", fen));
}
CoreError bad_move(std::string_view text) {
  return CoreError::chess(fmt::format("bad move '{}'", text));
}
CoreError illegal_move(std::string_view text) {
  return CoreError::chess(fmt::format("illegal move '{}'", text));
}

// The six characters the C locale's isspace accepts, tested directly so no locale is consulted.
bool is_fen_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// At most seven fields: a seventh says there are too many.
struct FenFields {
  std::array<std::string_view, 7> text;
  std::size_t count = 0;
};

FenFields split_fields(std::string_view text) {
  FenFields fields;
  std::size_t i = 0;
  // Runs of blanks are skipped, so no field is ever empty, and the loop stops once seven fields
  // are filled. Any text of seven or more fields reads as count 7, which read_fen_setup refuses.
  while (i < text.size() && fields.count < fields.text.size()) {
    if (is_fen_space(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !is_fen_space(text[i])) ++i;
    fields.text[fields.count++] = text.substr(start, i - start);
  }
  return fields;
}

// The files of the rooks on one rank of the placement field, a-file first, or nothing when the
// rank is not there or a rook stands beyond the h-file.
std::optional<std::vector<int>> rook_files_on_rank(std::string_view placement, int rank,
                                                   char rook) {
  std::vector<std::string_view> ranks;
  for (std::size_t start = 0;;) {
    // A missing slash gives npos, and substr then takes the rest of the field. A trailing slash
    // adds an empty last rank, so the count below catches it.
    const std::size_t slash = placement.find('/', start);
    ranks.push_back(placement.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (ranks.size() != 8) return std::nullopt;
  std::vector<int> files;
  int file = 0;
  // ranks[0] is the eighth rank, so rank 0 (White's back rank) is ranks[7].
  for (const char c : ranks[7 - rank]) {
    if (c == rook) {
      if (file > 7) return std::nullopt;
      files.push_back(file);
    }
    // A digit skips that many files and any other byte one. For "R3K2R" the rooks are found at
    // files 0 and 7.
    file += (c >= '0' && c <= '9') ? c - '0' : 1;
  }
  return files;
}

// Chess960: K, Q, k, q become the files of the outermost rooks of the back rank.
std::optional<std::string> chess960_castling_letters(std::string_view castling,
                                                     std::string_view placement) {
  std::string out;
  for (const char c : castling) {
    const bool white = c == 'K' || c == 'Q';
    if (!white && c != 'k' && c != 'q') {
      out += c;
      continue;
    }
    const auto files = rook_files_on_rank(placement, white ? 0 : 7, white ? 'R' : 'r');
    if (!files || files->empty()) return std::nullopt;
    // K and k take the rook of the highest file, Q and q the lowest. With rooks on b1 and g1, K
    // becomes 'G' and Q becomes 'B'. Other characters were copied unchanged above for
    // read_board_fields to judge.
    const int file = (c == 'K' || c == 'k') ? files->back() : files->front();
    out += static_cast<char>((white ? 'A' : 'a') + file);
  }
  return out;
}

}  // namespace

// The history starts holding the initial position, which keeps it non-empty.
ChessGame::ChessGame(Position board, std::optional<std::string> start_fen,
                     std::uint32_t halfmove_clock, std::uint32_t fullmove_number,
                     VariantKind variant)
    : history_{board},
      start_fen_(std::move(start_fen)),
      board_(board),
      halfmove_clock_(halfmove_clock),
      fullmove_number_(fullmove_number),
      variant_(rules_of(variant)) {}

ChessGame game_from_startpos() {
  return ChessGame(Position::startpos(), std::nullopt, 0, 1, VariantKind::Standard);
}

namespace {

// What read_fen_setup reads from six fields, or why it cannot: the board's reason, or empty text
// for a FEN that is simply bad.
std::expected<FenSetup, std::string> read_six_fields(std::span<const std::string_view, 6> fields,
                                                     VariantKind variant) {
  // Empty error text means a plainly bad FEN. read_fen_setup then reports it without a reason.
  const auto refused = std::unexpected(std::string());
  const auto halfmove = parse_u32_text(fields[4]);
  const auto fullmove = parse_u32_text(fields[5]);
  if (!halfmove || !fullmove) return refused;
  std::string_view castling = fields[2];
  std::optional<std::string> rewritten;
  if (chess960_rules(variant) && castling != "-") {
    rewritten = chess960_castling_letters(castling, fields[0]);
    if (!rewritten) return refused;
    // The view points into `rewritten`, which stays alive until read_board_fields has read it
    // within this scope.
    castling = *rewritten;
  }
  auto board = read_board_fields({fields[0], fields[1], castling, fields[3]}, variant);
  if (!board) return std::unexpected(std::move(board).error());
  return FenSetup{.board = *board,
                  .halfmove_clock = *halfmove,
                  .fullmove_number = std::max<std::uint32_t>(*fullmove, 1)};
}

}  // namespace

Result<FenSetup> read_fen_setup(std::string_view fen, VariantKind variant) {
  FenFields fields = split_fields(fen);
  // A four-field FEN gets counters "0" and "1", as if they were written.
  if (fields.count == 4) {
    fields.text[4] = "0";
    fields.text[5] = "1";
    fields.count = 6;
  }
  if (fields.count != 6) return std::unexpected(bad_fen(fen));
  auto setup = read_six_fields(std::span(fields.text).first<6>(), variant);
  // A reason from the board is added after the input text; an empty reason falls through to the
  // plain message.
  if (!setup && !setup.error().empty()) {
    return std::unexpected(CoreError::chess(fmt::format("bad FEN '{}': {}", fen, setup.error())));
  }
  if (!setup) return std::unexpected(bad_fen(fen));
  return *setup;
}

std::optional<FenSetup> read_fen_setup_fields(std::span<const std::string_view, 6> fields,
                                              VariantKind variant) {
  auto setup = read_six_fields(fields, variant);
  if (!setup) return std::nullopt;
  return *setup;
}

Result<ChessGame> game_from_fen(std::string_view fen, VariantKind variant) {
  auto setup = read_fen_setup(fen, variant);
  if (!setup) return std::unexpected(std::move(setup).error());
  return ChessGame(setup->board, std::string(fen), setup->halfmove_clock, setup->fullmove_number,
                   variant);
}

namespace {

enum class UciFault { Malformed, Illegal };

// parse_uci_move without its error texts, which a SAN move tried as UCI first would format for
// nothing.
std::expected<Move, UciFault> find_uci_move(const Position& board, VariantKind variant,
                                            std::string_view text) {
  constexpr std::string_view kPromotionLetters = "nbrq";
  // Squares are read only from texts of at least four characters, and longer than five is refused
  // below.
  const auto from = text.size() >= 4 ? parse_square(text.substr(0, 2)) : std::nullopt;
  auto to = text.size() >= 4 ? parse_square(text.substr(2, 2)) : std::nullopt;
  std::optional<PieceKind> promotion;
  // Only a lower-case n, b, r or q counts as a promotion; "e7e8Q" is malformed.
  if (text.size() == 5 && kPromotionLetters.find(text[4]) != std::string_view::npos) {
    promotion = piece_kind_from_letter(static_cast<char>(text[4] - 'a' + 'A'));
  }
  if (!from || !to || text.size() > 5 || (text.size() == 5 && !promotion)) {
    return std::unexpected(UciFault::Malformed);
  }
  const Color us = board.side_to_move();
  // In standard chess, a king on its e-file square moving to g- or c-file is rewritten to the
  // rook's square, since internally castling is king takes rook. For example, e1g1 becomes e1h1.
  // e1h1 already matches as it stands.
  if (!chess960_rules(variant) && *from == square_at(4, back_rank(us)) &&
      board.king_square(us) == *from) {
    for (const CastlingSide side : {CastlingSide::Short, CastlingSide::Long}) {
      const auto rook = board.castling_rook(us, side);
      if (rook && *to == castling_king_target(us, side)) to = *rook;
    }
  }
  for (const Move m : legal_moves(board)) {
    // The promotion must match exactly, so "e7e8" without a letter names no legal move when the
    // pawn must promote.
    if (m.from() == *from && m.to() == *to && m.promotion() == promotion) return m;
  }
  return std::unexpected(UciFault::Illegal);
}

}  // namespace

Result<Move> parse_uci_move(const Position& board, VariantKind variant, std::string_view text) {
  const auto move = find_uci_move(board, variant, text);
  if (move) return *move;
  return std::unexpected(move.error() == UciFault::Malformed ? bad_move(text) : illegal_move(text));
}

Result<Move> parse_uci_move(const ChessGame& game, std::string_view text) {
  return parse_uci_move(game.board(), game.variant(), text);
}

Result<Move> parse_move_text(const Position& board, VariantKind variant, std::string_view text) {
  // UCI is tried without building an error text; any failure there falls back to SAN.
  if (const auto move = find_uci_move(board, variant, text)) return *move;
  std::string san(text);
  while (!san.empty() && (san.back() == '!' || san.back() == '?')) san.pop_back();
  // SAN has no other zero, since ranks run 1 to 8, so this only turns 0-0 into O-O.
  std::replace(san.begin(), san.end(), '0', 'O');
  const auto move = parse_san(board, san);
  // Every SAN failure, malformed or not, is reported as an illegal move.
  if (!move) return std::unexpected(illegal_move(text));
  return *move;
}

Result<std::string> apply_move_text(ChessGame& game, std::string_view text) {
  const auto move = parse_move_text(game.board(), game.variant(), text);
  if (!move) return std::unexpected(move.error());
  return play_move(game, *move);
}

std::string play_move(ChessGame& game, Move move) {
  // Both texts are built from the position before the move; after make_move they would describe
  // the wrong board.
  std::string san = move_to_san(game, move);
  std::string uci = move_to_uci(game, move);
  const Position& board = game.board_;
  // The move must be legal, so its from square holds a piece.
  const bool pawn_move = board.piece_on(move.from())->kind == PieceKind::Pawn;
  // A castling's target is the mover's own rook, which must not count as a capture.
  const bool capture = move.kind() != Move::Kind::Castling && board.piece_on(move.to());
  const bool irreversible = pawn_move || capture;
  game.halfmove_clock_ = irreversible ? 0 : saturating_increment(game.halfmove_clock_);
  // The fullmove number advances only after Black has moved.
  if (board.side_to_move() == Color::Black) {
    game.fullmove_number_ = saturating_increment(game.fullmove_number_);
  }
  game.board_.make_move(move);
  // Positions before a pawn move or capture can never repeat, so the history restarts with the new
  // position.
  if (irreversible) game.history_.clear();
  game.history_.push_back(game.board_);
  game.moves_.push_back(std::move(uci));
  return san;
}

std::string move_to_uci(const ChessGame& game, Move move) {
  Square to = move.to();
  // Standard chess writes the king's destination: king e1 taking rook h1 becomes e1g1. Chess960
  // keeps e1h1.
  if (move.kind() == Move::Kind::Castling && !chess960_rules(game.variant())) {
    to = castling_king_target(game.board().side_to_move(), castling_side_of(move));
  }
  std::string text = square_name(move.from()) + square_name(to);
  if (const auto promotion = move.promotion()) {
    // The upper-case piece letter shifted to lower case, as UCI writes promotions.
    text += static_cast<char>(piece_letter(*promotion) - 'A' + 'a');
  }
  return text;
}

std::string move_to_san(const ChessGame& game, Move move) {
  return move_to_san(game.board(), move);
}

// Built in one buffer that fits any FEN: this runs for every move played.
std::string position_fen(const ChessGame& game) {
  std::string fen;
  fen.reserve(128);
  append_board_fields(fen, game.board(), game.variant());
  for (std::uint32_t number : {game.halfmove_clock(), game.fullmove_number()}) {
    // Twelve characters hold the longest value, 4294967295, which has ten digits.
    std::array<char, 12> digits;
    fen += ' ';
    fen.append(digits.data(), std::to_chars(digits.begin(), digits.end(), number).ptr);
  }
  return fen;
}

GameStatus game_status(const ChessGame& game) {
  const Position& board = game.board();
  if (!has_legal_move(board)) {
    return board.checkers() ? GameStatus::Checkmate : GameStatus::Stalemate;
  }
  if (insufficient_material(board)) return GameStatus::InsufficientMaterial;
  // The history ends with the current position, so it counts itself: a value of 3 means the
  // position has stood three times.
  const auto repetitions =
      std::count_if(game.history().begin(), game.history().end(),
                    [&](const Position& p) { return same_for_repetition(p, board); });
  const std::uint32_t clock = game.halfmove_clock();
  // The fivefold and seventy-five-move endings are checked before their threefold and fifty-move
  // counterparts. A clock of 150 halfmoves is 75 moves per side.
  if (repetitions >= 5) return GameStatus::FivefoldRepetition;
  if (clock >= 150) return GameStatus::SeventyFiveMoveRule;
  if (repetitions >= 3) return GameStatus::ThreefoldRepetition;
  if (clock >= 100) return GameStatus::FiftyMoveRule;
  return GameStatus::Ongoing;
}

}  // namespace vantorelle
