// ChessGame: the one place where positions are set up, moves checked and played, FEN and move
// texts written, and the automatic game endings decided.
//
// A game wraps a Position of the move generator (position.hpp) and adds what the generator
// does not keep: halfmove clock and fullmove number that saturate instead of wrapping, the
// positions that count for repetition, the start FEN as given and the moves played as UCI text.
// In standard chess a castling is written e1g1 in UCI; in Chess960 as the king taking its own
// rook (e1h1). Internally it is always the latter.
//
// Failures are Chess errors whose texts name the caller's input exactly: "bad FEN '{}'",
// "bad move '{}'", "illegal move '{}'". A failed call leaves the game unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chess/bitboard.hpp"
#include "chess/material.hpp"
#include "chess/move.hpp"
#include "chess/movegen.hpp"
#include "chess/position.hpp"
#include "chess/variant.hpp"
#include "chess/variant_start.hpp"
#include "error.hpp"

namespace vantorelle {

enum class GameStatus {
  Ongoing,
  Checkmate,
  Stalemate,
  InsufficientMaterial,
  ThreefoldRepetition,
  FiftyMoveRule,
  FivefoldRepetition,
  SeventyFiveMoveRule,
};

class ChessGame {
 public:
  // The positions that count for repetition: the one after the last pawn move or capture (or
  // the initial one) and every one since, the current position last. Never empty.
  const std::vector<Position>& history() const { return history_; }
  // The UCI text of every move played since creation.
  const std::vector<std::string>& moves() const { return moves_; }
  // The FEN exactly as given to game_from_fen; absent for game_from_startpos.
  const std::optional<std::string>& start_fen() const { return start_fen_; }
  const Position& board() const { return board_; }
  std::uint32_t halfmove_clock() const { return halfmove_clock_; }
  std::uint32_t fullmove_number() const { return fullmove_number_; }
  // Standard or Chess960: the rules the game is played under.
  VariantKind variant() const { return variant_; }

 private:
  ChessGame(Position board, std::optional<std::string> start_fen, std::uint32_t halfmove_clock,
            std::uint32_t fullmove_number, VariantKind variant);

  friend ChessGame game_from_startpos();
  friend Result<ChessGame> game_from_fen(std::string_view fen, VariantKind variant);
  friend std::string play_move(ChessGame& game, Move move);

  std::vector<Position> history_;
  std::vector<std::string> moves_;
  std::optional<std::string> start_fen_;
  Position board_;
  std::uint32_t halfmove_clock_;
  std::uint32_t fullmove_number_;
  VariantKind variant_;
};

// The standard start position: no start FEN, standard chess, clocks 0 and 1.
ChessGame game_from_startpos();

// The position a FEN describes and its counters, without the game around them.
struct FenSetup {
  Position board;
  std::uint32_t halfmove_clock = 0;
  std::uint32_t fullmove_number = 1;
};

// Four fields (counters default to 0 and 1) or six. Under Chess960 rules, castling letters K, Q,
// k, q name the outermost rook of the back rank on that side; file letters are read as they are.
// Halfmove clocks and fullmove numbers up to 4294967295 are kept; a fullmove number 0 reads as 1.
Result<ChessGame> game_from_fen(std::string_view fen, VariantKind variant);

// What game_from_fen reads from the FEN, with the same failures, and nothing allocated unless it
// fails: checking a book of a million positions makes no game of them.
Result<FenSetup> read_fen_setup(std::string_view fen, VariantKind variant);

// What read_fen_setup reads from a FEN of these six fields, each non-empty and without a blank;
// nothing where it fails. A book's lines are checked this way where their fields stand, and only
// a line that fails is read again for the reason.
std::optional<FenSetup> read_fen_setup_fields(std::span<const std::string_view, 6> fields,
                                              VariantKind variant);

// The legal move a UCI text names. In standard chess both e1g1 and e1h1 name the short castling;
// in Chess960 castling is only the king taking its rook.
Result<Move> parse_uci_move(const ChessGame& game, std::string_view text);
// The same for a position played under the rules of `variant` (Standard or Chess960).
Result<Move> parse_uci_move(const Position& board, VariantKind variant, std::string_view text);

// The move apply_move_text would play in `board`, with the same failure, without playing it.
Result<Move> parse_move_text(const Position& board, VariantKind variant, std::string_view text);

// Plays a move given as UCI or SAN text and returns its SAN. SAN may carry trailing ! and ?
// annotations and may write castling with zeros (0-0).
Result<std::string> apply_move_text(ChessGame& game, std::string_view text);

// Plays a legal move of the current position (not checked again) and returns its SAN.
std::string play_move(ChessGame& game, Move move);

// The UCI text of a legal move of the current position.
std::string move_to_uci(const ChessGame& game, Move move);

// The SAN of a legal move of the current position, without playing it.
std::string move_to_san(const ChessGame& game, Move move);

// Six fields; castling as K, Q, k, q in standard chess and rook files in Chess960; the
// en-passant square only when an en-passant capture is legal.
std::string position_fen(const ChessGame& game);

// The first of: Checkmate or Stalemate (no legal move), InsufficientMaterial,
// FivefoldRepetition, SeventyFiveMoveRule (halfmove clock 150), ThreefoldRepetition,
// FiftyMoveRule (halfmove clock 100), else Ongoing.
GameStatus game_status(const ChessGame& game);

inline MoveList legal_moves(const ChessGame& game) {
  return legal_moves(game.board());
}

}  // namespace vantorelle
