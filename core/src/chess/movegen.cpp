/*
 * Generates strictly legal moves by finding checkers and pins once and filtering each piece's
 * moves through them, rather than playing and testing each move. generate fills a GenContext and
 * every piece generator reads it. King moves come first because in double check nothing else is
 * added. En passant and castling are tested against the board as it would be after the move, and
 * perft counts leaves by copy-make over this generator.
 */
#include "chess/movegen.hpp"

namespace vantorelle {

namespace {

// What every piece's moves are filtered by.
struct GenContext {
  Bitboard occupied;
  Bitboard them;
  Square king;
  Bitboard target;  // squares that keep the king safe from a single checker, or all not ours
  Bitboard pinned;
};

// Square-index step of one rank forward for Us, used as the offset from a pawn's target back to
// its origin.
template <Color Us>
constexpr int kForward = Us == Color::White ? 8 : -8;

void add_moves_from(MoveList& list, Square from, Bitboard targets) {
  while (targets) list.push_back(Move::normal(from, pop_lowest(targets)));
}

void add_promotions(MoveList& list, Square from, Square to) {
  list.push_back(Move::promotion(from, to, PieceKind::Queen));
  list.push_back(Move::promotion(from, to, PieceKind::Rook));
  list.push_back(Move::promotion(from, to, PieceKind::Bishop));
  list.push_back(Move::promotion(from, to, PieceKind::Knight));
}

// Pawn moves to the set `targets`, each from `to - offset`.
template <Color Us>
void add_pawn_targets(MoveList& list, Bitboard targets, int offset) {
  // Targets on the last rank become four promotions each, the rest normal moves; e.g. a White
  // capture towards the west has offset 8 - 1 = 7, so from = to - 7.
  constexpr Bitboard kLastRank = rank_bb(relative_rank(Us, 7));
  for (Bitboard b = targets & kLastRank; b;) {
    const Square to = pop_lowest(b);
    add_promotions(list, static_cast<Square>(to - offset), to);
  }
  for (Bitboard b = targets & ~kLastRank; b;) {
    const Square to = pop_lowest(b);
    list.push_back(Move::normal(static_cast<Square>(to - offset), to));
  }
}

template <Color Us>
void generate_pawn_moves(const Position& pos, const GenContext& ctx, MoveList& list) {
  constexpr int up = kForward<Us>;
  constexpr Bitboard kThirdRank = rank_bb(relative_rank(Us, 2));
  const Bitboard empty = ~ctx.occupied;
  const Bitboard pawns = pos.pieces(Us, PieceKind::Pawn);

  // Unpinned pawns, all at once.
  const Bitboard free = pawns & ~ctx.pinned;
  const Bitboard single = shift_forward(Us, free) & empty;
  // The double step grows from single steps before the target filter, since the skipped square
  // need only be empty and not block a check; only the landing square must lie in target.
  const Bitboard twice = shift_forward(Us, single & kThirdRank) & empty & ctx.target;
  add_pawn_targets<Us>(list, single & ctx.target, up);
  add_pawn_targets<Us>(list, twice, 2 * up);
  const Bitboard captures = ctx.them & ctx.target;
  // Shifting west then forward gives offset up - 1 (7 for White, -9 for Black); east gives up + 1.
  add_pawn_targets<Us>(list, shift_forward(Us, shift_west(free)) & captures, up - 1);
  add_pawn_targets<Us>(list, shift_forward(Us, shift_east(free)) & captures, up + 1);

  // Pinned pawns may only move along the line through their king.
  for (Bitboard b = pawns & ctx.pinned; b;) {
    const Square from = pop_lowest(b);
    // line_bb is the whole line through king and pawn, pinner included, so pushes survive a file
    // pin and capturing a diagonal pinner survives.
    const Bitboard allowed = line_bb(ctx.king, from) & ctx.target;
    const Bitboard one = shift_forward(Us, square_bb(from)) & empty;
    Bitboard to = one | (pawn_attacks(Us, from) & ctx.them);
    if (square_rank(from) == relative_rank(Us, 1)) to |= shift_forward(Us, one) & empty;
    for (to &= allowed; to;) {
      const Square t = pop_lowest(to);
      if (square_rank(t) == relative_rank(Us, 7)) {
        add_promotions(list, from, t);
      } else {
        list.push_back(Move::normal(from, t));
      }
    }
  }

  // En passant skips the target and pin masks: en_passant_is_legal checks the king on the board
  // after the capture, which catches a slider check opened when both pawns leave the rank and
  // still admits capturing a checking pawn.
  if (const auto ep = pos.legal_ep_square()) {
    for (Bitboard b = pawn_attacks(opposite(Us), *ep) & pawns; b;) {
      const Square from = pop_lowest(b);
      if (pos.en_passant_is_legal(from)) list.push_back(Move::en_passant(from, *ep));
    }
  }
}

template <Color Us>
void generate_castling(const Position& pos, const GenContext& ctx, MoveList& list) {
  const Square king = ctx.king;
  // Every square the king or rook crosses or lands on must be empty apart from those two pieces,
  // so Chess960 set-ups where the rook passes the king or the king already stands on its target
  // still castle.
  for (Bitboard rooks = pos.castling_rooks() & pos.pieces(Us); rooks;) {
    const Square rook = pop_lowest(rooks);
    const Move m = Move::castling(king, rook);
    const CastlingSide side = castling_side_of(m);
    const Square king_to = castling_king_target(Us, side);
    const Square rook_to = castling_rook_target(Us, side);
    const Bitboard movers = square_bb(king) | square_bb(rook);
    const Bitboard must_be_empty = (between_bb(king, king_to) | square_bb(king_to) |
                                    between_bb(rook, rook_to) | square_bb(rook_to)) &
                                   ~movers;
    if (ctx.occupied & must_be_empty) continue;
    bool safe = true;
    // The king's own square needs no test: castling is only generated out of check.
    for (Bitboard path = between_bb(king, king_to); path && safe;) {
      safe = !(pos.attackers_to(pop_lowest(path), ctx.occupied) & ctx.them);
    }
    // The destination is tested with both pieces moved: the rook may have shielded it.
    const Bitboard occupied_after =
        (ctx.occupied ^ movers) | square_bb(king_to) | square_bb(rook_to);
    if (safe && !(pos.attackers_to(king_to, occupied_after) & ctx.them)) list.push_back(m);
  }
}

template <Color Us>
Bitboard pinned_pieces(const Position& pos, Square king, Bitboard occupied) {
  constexpr Color Them = opposite(Us);
  const Bitboard queens = pos.pieces(Them, PieceKind::Queen);
  // Enemy sliders on a line through the king, blockers ignored; exactly one piece between makes a
  // pin, and the final mask drops enemy pieces standing there.
  Bitboard snipers = (rook_rays(king) & (pos.pieces(Them, PieceKind::Rook) | queens)) |
                     (bishop_rays(king) & (pos.pieces(Them, PieceKind::Bishop) | queens));
  Bitboard pinned = 0;
  while (snipers) {
    const Bitboard between = between_bb(king, pop_lowest(snipers)) & occupied;
    if (between && !more_than_one(between)) pinned |= between;
  }
  return pinned & pos.pieces(Us);
}

template <Color Us>
void generate_slider_moves(const Position& pos, const GenContext& ctx, MoveList& list) {
  const Bitboard queens = pos.pieces(Us, PieceKind::Queen);
  for (Bitboard b = pos.pieces(Us, PieceKind::Bishop) | queens; b;) {
    const Square from = pop_lowest(b);
    Bitboard to = bishop_attacks(from, ctx.occupied) & ctx.target;
    // A pinned slider keeps moves along the pin line, which includes capturing the pinner; queens
    // go through both loops for their two kinds of direction.
    if (ctx.pinned & square_bb(from)) to &= line_bb(ctx.king, from);
    add_moves_from(list, from, to);
  }
  for (Bitboard b = pos.pieces(Us, PieceKind::Rook) | queens; b;) {
    const Square from = pop_lowest(b);
    Bitboard to = rook_attacks(from, ctx.occupied) & ctx.target;
    if (ctx.pinned & square_bb(from)) to &= line_bb(ctx.king, from);
    add_moves_from(list, from, to);
  }
}

template <Color Us>
void generate(const Position& pos, MoveList& list) {
  constexpr Color Them = opposite(Us);
  const Bitboard ours = pos.pieces(Us);
  GenContext ctx{};
  ctx.them = pos.pieces(Them);
  ctx.occupied = ours | ctx.them;
  ctx.king = pos.king_square(Us);
  const Bitboard checkers = pos.attackers_to(ctx.king, ctx.occupied) & ctx.them;

  // The king is taken off the board so a slider's ray continues through its square; stepping
  // straight back from a rook check would otherwise look safe.
  const Bitboard without_king = ctx.occupied ^ square_bb(ctx.king);
  for (Bitboard b = king_attacks(ctx.king) & ~ours; b;) {
    const Square to = pop_lowest(b);
    if (!(pos.attackers_to(to, without_king) & ctx.them)) {
      list.push_back(Move::normal(ctx.king, to));
    }
  }
  if (more_than_one(checkers)) return;

  // One checker: block it or capture it. With no check, any square not ours.
  ctx.target = checkers ? between_bb(ctx.king, lowest_square(checkers)) | checkers : ~ours;
  ctx.pinned = pinned_pieces<Us>(pos, ctx.king, ctx.occupied);

  for (Bitboard b = pos.pieces(Us, PieceKind::Knight) & ~ctx.pinned; b;) {
    const Square from = pop_lowest(b);
    add_moves_from(list, from, knight_attacks(from) & ctx.target);
  }
  generate_slider_moves<Us>(pos, ctx, list);
  generate_pawn_moves<Us>(pos, ctx, list);
  if (!checkers) generate_castling<Us>(pos, ctx, list);
}

}  // namespace

void generate_legal_moves(const Position& pos, MoveList& list) {
  if (pos.side_to_move() == Color::White) {
    generate<Color::White>(pos, list);
  } else {
    generate<Color::Black>(pos, list);
  }
}

bool has_legal_move(const Position& pos) {
  return !legal_moves(pos).empty();
}

std::uint64_t perft(const Position& pos, int depth) {
  // Depth 0 counts the position itself; at depth 1 the move count is the leaf count, so no child
  // is made.
  if (depth <= 0) return 1;
  MoveList list;
  generate_legal_moves(pos, list);
  if (depth == 1) return list.size();
  std::uint64_t nodes = 0;
  for (const Move m : list) {
    Position child = pos;
    child.make_move(m);
    nodes += perft(child, depth - 1);
  }
  return nodes;
}

}  // namespace vantorelle
