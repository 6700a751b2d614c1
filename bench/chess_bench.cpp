// Speed of the move generator and of the per-move work of a game: perft of the start position
// (leaf counting through the legal move list), SAN of a move, game_status in a middlegame.
#include <benchmark/benchmark.h>

#include "chess/chess_game.hpp"

namespace vantorelle {
namespace {

// Kiwipete: many captures, both castlings, pins and an en-passant chance after a2a4.
constexpr const char* kMiddlegame =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void BM_PerftStartPosition(benchmark::State& state) {
  const Position start = game_from_startpos().board();
  const int depth = static_cast<int>(state.range(0));
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    nodes = perft(start, depth);
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerftStartPosition)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_LegalMoves(benchmark::State& state) {
  const ChessGame game = *game_from_fen(kMiddlegame, VariantKind::Standard);
  for (auto _ : state) benchmark::DoNotOptimize(legal_moves(game).size());
}
BENCHMARK(BM_LegalMoves);

// Per move: the SAN of each of the 48 legal moves in turn.
void BM_MoveToSan(benchmark::State& state) {
  const ChessGame game = *game_from_fen(kMiddlegame, VariantKind::Standard);
  const MoveList moves = legal_moves(game);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(move_to_san(game, moves[i]));
    i = (i + 1) % moves.size();
  }
}
BENCHMARK(BM_MoveToSan);

// Twenty reversible plies since the last capture, so twenty-one positions to compare.
void BM_GameStatus(benchmark::State& state) {
  ChessGame game = *game_from_fen(kMiddlegame, VariantKind::Standard);
  for (int i = 0; i < 5; ++i) {
    for (const char* text : {"Qf3g3", "Qe7f8", "Qg3f3", "Qf8e7"}) (void)apply_move_text(game, text);
  }
  for (auto _ : state) benchmark::DoNotOptimize(game_status(game));
  state.counters["history"] = static_cast<double>(game.history().size());
}
BENCHMARK(BM_GameStatus);

}  // namespace
}  // namespace vantorelle
