// How a game ends by a fault, and the per-side bookkeeping that ends it by the engines' own
// evaluations and draw offers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chess/chess_game.hpp"
#include "color.hpp"
#include "engine/search.hpp"
#include "records/game_record.hpp"
#include "records/game_result.hpp"

namespace vantorelle {

// The result of a fault of `at_fault`: the other side wins when it still has mating material on
// the position where the fault happened, otherwise the game is drawn; `at_fault` is to blame
// either way.
GameResult fault_result(Color at_fault, Termination reason, const ChessGame& game,
                        std::optional<std::string> detail);

// `resigner` gives the game up: the opponent wins. Under cutechess-cli's rule for claims
// (`bare_king_draws`) an opponent with nothing but its king could never have won, and the game
// is drawn. `comment`: what the engine said with its resignation, if anything.
GameResult resignation_result(Color resigner, const ChessGame& game, bool bare_king_draws,
                              const std::string& comment);

// What a result `claimant`'s engine claims while the game on `game` goes on ends it with, under
// cutechess-cli's rule: "resign", or a result it loses, is its resignation (resignation_result);
// any other claim is the result when the engine is `trusted`, and otherwise loses it the game by
// adjudication, whatever its opponent holds ("Invalid result claim"). An answer of the engine's
// that claims something we sent illegal (ResultClaim::refused) forfeits the game, trusted or not
// ("white claims illegal move: sd 3"); as cutechess-cli gives a forfeit no winner who could never
// win, such a forfeit against an opponent with nothing but its king is a draw, the forfeiting side
// still to blame.
GameResult claimed_result(Color claimant, const ResultClaim& claim, bool trusted,
                          const ChessGame& game);

// What a claim `claimant`'s engine wrote while it thought about `game` ends the game with before
// `move`, the move it sent after the claim (empty: none), or nothing when that move is to be
// played. cutechess-cli keeps a draw an untrusted engine claims while it thinks until its move,
// makes the move on a copy of the board and reads only the board's own result there: a draw by
// the rules (repetition, the fifty-move rule, stalemate, insufficient material) lets the move be
// played, and the rules end the game by it; anything else, a mate included, loses the claimant
// the game without the move, before tablebases or adjudication are asked. A move that cannot be
// made is left to be judged as any other move. Every other claim, and any claim of a trusted
// engine, is judged at once on `game` (claimed_result).
std::optional<GameResult> claimed_before_move(Color claimant, const ResultClaim& claim,
                                              bool trusted, const ChessGame& game,
                                              std::string_view move);

// Whether the engine searched its move: it reported a depth above 0. cutechess-cli takes a move
// whose engine reported no depth for one at depth 0, a move it did not search.
bool searched_move(const std::optional<EvalInfo>& eval);

// Where the game stands after a move, as the draw rule reads it.
struct MovePlace {
  std::uint32_t fullmove_number = 1;  // the game's number after the move
  std::size_t plies = 0;              // plies since the set-up position, opening and book included
  bool clock_reset = false;           // a pawn move or a capture
};

// Draw offers and the draw and resign rules, fed with every engine move of one game.
class MoveAdjudicator {
 public:
  MoveAdjudicator(const std::optional<DrawAdjudication>& draw,
                  const std::optional<ResignAdjudication>& resign, DrawRule draw_rule,
                  std::optional<ResignRule> resign_rule = std::nullopt)
      : draw_(draw), resign_(resign), draw_rule_(draw_rule), resign_rule_(resign_rule) {}

  // Called after the mover's move was played. `whitepov`: the mover reports its scores from
  // White's side, so a Black mover's score is turned around before it is judged as its own.
  // A result ends the game.
  std::optional<GameResult> judge(Color mover, const SearchReply& reply, bool whitepov,
                                  const MovePlace& place);
  // A move from `mover`'s book, made without a search: under cutechess-cli's rules it counts as
  // an engine move at depth 0 does.
  void book_move(Color mover);
  // `side`'s engine is trusted: a mate it reports giving within kTrustedMateMoves moves, for a
  // searched move, wins it the game (the rule of `trust-rule`), once the draw and resign rules
  // have let the move pass. A mate it reports against itself ends nothing.
  void trust(Color side) { trusted_[index(side)] = true; }
  static constexpr std::int32_t kTrustedMateMoves = 100;

 private:
  static std::size_t index(Color c) { return c == Color::White ? 0 : 1; }
  // cutechess-cli judges nothing on a move that was not searched: it starts the draw run and the
  // mover's losing and winning runs again.
  void unsearched_move(std::size_t side);
  bool draw_adjudicated(std::size_t side, std::optional<std::int64_t> score,
                        const MovePlace& place);
  // `own_score`: a centipawn score from the mover's side; `own_mate`: the sign of a mate score
  // from the mover's side (+1 mates, -1 is mated), 0 for none.
  bool resign_adjudicated(std::size_t side, std::optional<std::int64_t> own_score, int own_mate);

  std::optional<DrawAdjudication> draw_;
  std::optional<ResignAdjudication> resign_;
  DrawRule draw_rule_;
  std::optional<ResignRule> resign_rule_;
  std::array<bool, 2> trusted_{};
  std::array<bool, 2> offered_{};
  // Per side; under the foreign programs' rules the first holds the one run of both sides.
  std::array<std::uint32_t, 2> drawn_moves_{};
  std::array<std::uint32_t, 2> losing_moves_{};
  std::array<std::uint32_t, 2> winning_moves_{};
  // fastchess's two-sided rule: plies of either side in a row whose score is beyond the bound.
  std::uint64_t decided_plies_ = 0;
};

}  // namespace vantorelle
