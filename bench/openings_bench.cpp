// Opening sources: loading a large PGN suite and checking a large EPD book (the tournament start
// waits for both) and a Polyglot book probe (done on every book ply of a game).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../tests/core/openings/polyglot_bits.hpp"
#include "../tests/core/platform/temp_dir.hpp"
#include "chess/chess_game.hpp"
#include "epd_forms.hpp"
#include "openings/epd_suite.hpp"
#include "openings/pgnbook.hpp"
#include "openings/polyglot.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

const std::filesystem::path kFixtures = VANTORELLE_SHARED_FIXTURES;

// The Kasparov-Deep Blue match, 89 to 111 plies a game, repeated into one large file.
std::filesystem::path write_large_pgn_suite(const testing::TempDir& dir, int copies) {
  std::ifstream in(kFixtures / "pgn/kasparov-deep-blue-1997.pgn");
  const std::string match((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path path = dir.path() / "suite.pgn";
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < copies; ++i) out << match << '\n';
  return path;
}

void BM_ReadPgnSuite(benchmark::State& state) {
  const testing::TempDir dir;
  const auto path = write_large_pgn_suite(dir, static_cast<int>(state.range(0)));
  std::size_t openings = 0;
  for (auto _ : state) {
    auto read = read_pgn_book(path, static_cast<std::uint32_t>(state.range(1)));
    if (!read) state.SkipWithError(read.error().display().c_str());
    openings = read ? read->size() : 0;
    benchmark::DoNotOptimize(openings);
  }
  state.counters["openings/s"] = benchmark::Counter(
      static_cast<double>(openings) * state.iterations(), benchmark::Counter::kIsRate);
}
// 3000 games: whole games, and cut at 16 plies as opening suites usually are.
BENCHMARK(BM_ReadPgnSuite)->Args({500, 0})->Args({500, 16})->Unit(benchmark::kMillisecond);

// `lines` positions after 4 to 40 random plies, each written in `form`.
std::filesystem::path write_epd_book(const testing::TempDir& dir, int lines, EpdForm form) {
  const std::filesystem::path path = dir.path() / "book.epd";
  std::ofstream out(path, std::ios::binary);
  Rng rng(1);
  for (int i = 0; i < lines; ++i) {
    ChessGame game = game_from_startpos();
    for (std::uint64_t ply = 4 + rng.below(37); ply > 0; --ply) {
      const MoveList moves = legal_moves(game);
      if (moves.empty()) break;
      play_move(game, moves[rng.below(moves.size())]);
    }
    out << epd_line(position_fen(game), form) << '\n';
  }
  return path;
}

// On one thread, so that the figure is the check's CPU, which the three forms should share.
void BM_IndexEpdSuite(benchmark::State& state) {
  constexpr int kLines = 100'000;
  const auto form = static_cast<EpdForm>(state.range(0));
  state.SetLabel(form == EpdForm::Six ? "six fields" : form == EpdForm::Four ? "four" : "ops");
  const testing::TempDir dir;
  const auto path = write_epd_book(dir, kLines, form);
  for (auto _ : state) {
    auto list = index_epd_suite(path, VariantKind::Standard, BookSplit{.threads = 1});
    if (!list || (*list)->size() != kLines) state.SkipWithError("the book was not read whole");
    benchmark::DoNotOptimize(list);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexEpdSuite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A probe in a position of the book with several candidate moves, key computation included.
void BM_PolyglotProbe(benchmark::State& state) {
  auto book = load_polyglot_book(kFixtures / "polyglot/performance.bin");
  if (!book) {
    state.SkipWithError(book.error().display().c_str());
    return;
  }
  ChessGame game = game_from_startpos();
  for (const char* move : {"e4", "e5", "Nf3", "Nc6"}) (void)apply_move_text(game, move);
  Rng rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(probe_polyglot_book(*book, game, rng));
}
BENCHMARK(BM_PolyglotProbe);

void BM_PolyglotKey(benchmark::State& state) {
  ChessGame game = game_from_startpos();
  for (const char* move : {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"})
    (void)apply_move_text(game, move);
  for (auto _ : state) benchmark::DoNotOptimize(polyglot_key(game));
}
BENCHMARK(BM_PolyglotKey);

void BM_LoadPolyglotBook(benchmark::State& state) {
  for (auto _ : state) {
    auto book = load_polyglot_book(kFixtures / "polyglot/performance.bin");
    benchmark::DoNotOptimize(book);
  }
}
BENCHMARK(BM_LoadPolyglotBook)->Unit(benchmark::kMillisecond);

// Random-walk openings of a four-entry book whose moves return to the start position (Nf3 Nf6
// Ng1 Ng8), with a large ply limit: the walks end at the repetition, not at the limit.
void BM_PolyglotCyclingWalks(benchmark::State& state) {
  PolyglotBook book{.label = "cycle.bin"};
  ChessGame game = game_from_startpos();
  for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
    book.entries.push_back({polyglot_key(game), testing::polyglot_move(move), 1});
    (void)apply_move_text(game, move);
  }
  std::ranges::stable_sort(book.entries, {}, &PolyglotEntry::key);
  for (auto _ : state) benchmark::DoNotOptimize(polyglot_random_openings(book, 100000, 1));
}
BENCHMARK(BM_PolyglotCyclingWalks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantorelle
