#include "game_loop/adjudication.hpp"

#include <cstdlib>

#include "chess/material.hpp"
#include "records/ending_text.hpp"

namespace vantorelle {

GameResult fault_result(Color at_fault, Termination reason, const ChessGame& game,
                        std::optional<std::string> detail) {
  const Color other = opposite(at_fault);
  GameResult result;
  result.outcome = !has_mating_material(game.board(), other) ? GameOutcome::Draw
                   : other == Color::White                   ? GameOutcome::WhiteWins
                                                             : GameOutcome::BlackWins;
  result.reason = reason;
  result.loser_at_fault = at_fault;
  result.detail = std::move(detail);
  return result;
}

namespace {

// A centipawn score the rules can judge: present and not a mate score. Widened so that turning
// the lowest 32-bit score around, or comparing with a threshold beyond the 32-bit range, cannot
// wrap.
std::optional<std::int64_t> usable_score(const std::optional<EvalInfo>& eval) {
  if (!eval || !eval->score_cp || eval->mate) return std::nullopt;
  return *eval->score_cp;
}

// +1 for a mate score by which the reporting engine mates, -1 for one by which it is mated, 0
// for none.
int mate_sign(const std::optional<EvalInfo>& eval) {
  if (!eval || !eval->mate) return 0;
  return *eval->mate > 0 ? 1 : *eval->mate < 0 ? -1 : 0;
}

GameResult adjudged(GameOutcome outcome, Termination reason, std::optional<Color> at_fault) {
  GameResult result;
  result.outcome = outcome;
  result.reason = reason;
  result.loser_at_fault = at_fault;
  return result;
}

GameOutcome win_of(Color side) {
  return side == Color::White ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
}

bool bare_king(const Position& pos, Color side) {
  return pos.pieces(side) == pos.pieces(side, PieceKind::King);
}

// cutechess-cli gives a forfeit no winner who could never win: against an opponent with nothing
// but its king the game is drawn, the forfeiting side still to blame. A claim it cannot bear out
// is no forfeit there.
GameResult claim_forfeit(Color at_fault, const ChessGame& game, std::string detail) {
  const Color other = opposite(at_fault);
  GameResult result = adjudged(bare_king(game.board(), other) ? GameOutcome::Draw : win_of(other),
                               Termination::ResignAdjudication, at_fault);
  result.detail = std::move(detail);
  return result;
}

}  // namespace

GameResult resignation_result(Color resigner, const ChessGame& game, bool bare_king_draws,
                              const std::string& comment) {
  const Color other = opposite(resigner);
  GameResult result{win_of(other), Termination::Resignation, resigner, std::nullopt};
  if (bare_king_draws && bare_king(game.board(), other)) {
    result.outcome = GameOutcome::Draw;
    result.detail = bare_king_detail(other, comment);
  } else if (!comment.empty()) {
    result.detail = comment;
  }
  return result;
}

GameResult claimed_result(Color claimant, const ResultClaim& claim, bool trusted,
                          const ChessGame& game) {
  if (!claim.refused.empty()) {
    return claim_forfeit(claimant, game, illegal_claim_detail(claimant, claim.refused));
  }
  const Color other = opposite(claimant);
  if (claim.resign || claim.outcome == win_of(other)) {
    return resignation_result(claimant, game, true, claim.comment);
  }
  if (!trusted) {
    GameResult result = adjudged(win_of(other), Termination::ResignAdjudication, claimant);
    result.detail = std::string(kInvalidClaimDetail);
    return result;
  }
  GameResult result;
  result.outcome = claim.outcome;
  result.detail = trusted_claim_detail(claim.comment);
  if (claim.outcome == GameOutcome::Draw) {
    result.reason = Termination::DrawAdjudication;
  } else if (claim.outcome == GameOutcome::Unterminated) {
    result.reason = Termination::Unterminated;
  } else {
    result.reason = Termination::ResignAdjudication;
    result.loser_at_fault = other;
  }
  return result;
}

std::optional<GameResult> claimed_before_move(Color claimant, const ResultClaim& claim,
                                              bool trusted, const ChessGame& game,
                                              std::string_view move) {
  const bool kept = !trusted && claim.outcome == GameOutcome::Draw && !claim.resign &&
                    claim.refused.empty() && !move.empty();
  if (!kept) return claimed_result(claimant, claim, trusted, game);
  ChessGame after = game;
  if (!apply_move_text(after, move)) return std::nullopt;
  const GameStatus status = game_status(after);
  if (status != GameStatus::Ongoing && status != GameStatus::Checkmate) return std::nullopt;
  return claimed_result(claimant, claim, trusted, game);
}

bool searched_move(const std::optional<EvalInfo>& eval) {
  return eval && eval->depth && *eval->depth > 0;
}

std::optional<GameResult> MoveAdjudicator::judge(Color mover, const SearchReply& reply,
                                                 bool whitepov, const MovePlace& place) {
  const std::size_t side = index(mover);
  if (reply.draw_offered) offered_[side] = true;
  if (offered_[0] && offered_[1]) {
    return adjudged(GameOutcome::Draw, Termination::DrawAgreement, std::nullopt);
  }
  const bool searched = searched_move(reply.eval);
  if (!searched) unsearched_move(side);
  std::optional<std::int64_t> score = usable_score(reply.eval);
  int mate = mate_sign(reply.eval);
  if (whitepov && mover == Color::Black) mate = -mate;
  if ((searched || draw_rule_ != DrawRule::Cutechess) && draw_adjudicated(side, score, place)) {
    return adjudged(GameOutcome::Draw, Termination::DrawAdjudication, std::nullopt);
  }
  if (whitepov && mover == Color::Black && score) *score = -*score;
  if ((searched || resign_rule_ != ResignRule::Cutechess) &&
      resign_adjudicated(side, score, mate)) {
    const GameOutcome outcome =
        mover == Color::White ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
    return adjudged(outcome, Termination::ResignAdjudication, mover);
  }
  // Only the trusted engine's own near mate counts; a mate it sees against itself plays on.
  if (searched && trusted_[side] && mate > 0 && reply.eval->mate &&
      std::abs(*reply.eval->mate) <= kTrustedMateMoves) {
    const GameOutcome outcome =
        mover == Color::White ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
    GameResult result = adjudged(outcome, Termination::ResignAdjudication, opposite(mover));
    result.detail = std::string(kTrustedMateDetail);
    return result;
  }
  return std::nullopt;
}

void MoveAdjudicator::book_move(Color mover) {
  unsearched_move(index(mover));
}

void MoveAdjudicator::unsearched_move(std::size_t side) {
  if (draw_rule_ == DrawRule::Cutechess) drawn_moves_[0] = 0;
  if (resign_rule_ == ResignRule::Cutechess) {
    losing_moves_[side] = 0;
    winning_moves_[side] = 0;
  }
}

// Our own rule counts a move once the full-move number after it is past `movenumber`. The foreign
// programs count every move into their one run of both sides and let `movenumber` gate only the
// decision: cutechess-cli by the moves played since the set-up position, whatever number its FEN
// gave (a `movenumber` of 0 adjudicates no draw at all), fastchess by the full-move number. They
// start the run again at a pawn move or a capture and count that move itself when it is quiet;
// cutechess-cli also at a move its engine did not search (see unsearched_move).
bool MoveAdjudicator::draw_adjudicated(std::size_t side, std::optional<std::int64_t> score,
                                       const MovePlace& place) {
  if (!draw_) return false;
  const auto quiet = [&] { return score && std::abs(*score) <= std::int64_t{draw_->score}; };
  if (draw_rule_ == DrawRule::PerSide) {
    const bool drawish = place.fullmove_number > draw_->movenumber && quiet();
    drawn_moves_[side] = drawish ? drawn_moves_[side] + 1 : 0;
    return drawn_moves_[0] >= draw_->movecount && drawn_moves_[1] >= draw_->movecount;
  }
  const bool cutechess = draw_rule_ == DrawRule::Cutechess;
  if (place.clock_reset) drawn_moves_[0] = 0;
  drawn_moves_[0] = quiet() ? drawn_moves_[0] + 1 : 0;
  const bool decides = cutechess ? draw_->movenumber > 0 && place.plies / 2 >= draw_->movenumber
                                 : place.fullmove_number > draw_->movenumber;
  return decides && drawn_moves_[0] >= std::uint64_t{draw_->movecount} * 2;
}

// Without a foreign rule a mate score ends every run. The foreign programs take a mate score as
// beyond any bound: the mated side's as losing, the mating side's as winning.
bool MoveAdjudicator::resign_adjudicated(std::size_t side, std::optional<std::int64_t> own_score,
                                         int own_mate) {
  if (!resign_) return false;
  const std::int64_t threshold = resign_->score;
  if (!resign_rule_) own_mate = 0;
  const bool losing = own_mate < 0 || (own_score && *own_score <= -threshold);
  const bool winning = own_mate > 0 || (own_score && *own_score >= threshold);
  if (resign_->twosided && resign_rule_ == ResignRule::Fastchess) {
    decided_plies_ = losing || winning ? decided_plies_ + 1 : 0;
    return losing && decided_plies_ >= std::uint64_t{resign_->movecount} * 2;
  }
  losing_moves_[side] = losing ? losing_moves_[side] + 1 : 0;
  winning_moves_[side] = winning ? winning_moves_[side] + 1 : 0;
  if (losing_moves_[side] < resign_->movecount) return false;
  return !resign_->twosided || winning_moves_[1 - side] >= resign_->movecount;
}

}  // namespace vantorelle
