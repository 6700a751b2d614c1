// Polyglot books: loading the 16-byte records, probing, and the random walks of an opening suite.
// The first byte gives the plies of the walks.
#include "fuzz_support.hpp"
#include "openings/polyglot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  if (size == 0) return 0;
  auto book =
      load_polyglot_book(fuzz::write_scratch("book.bin", fuzz::as_text(data + 1, size - 1)));
  if (!book) return 0;
  ChessGame game = game_from_startpos();
  Rng rng(size);
  (void)probe_polyglot_book(*book, game, rng);
  auto openings = polyglot_random_openings(*book, 1 + data[0] % 24, size);
  if (openings) {
    for (const Opening& opening : *openings) {
      fuzz::require(!opening.moves.empty(), "a walk that is kept has moves");
    }
  }
  return 0;
}
