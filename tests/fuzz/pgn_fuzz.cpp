// PGN text: the game reader, and PGN books (every main line checked move by move). The first
// byte gives the number of plies a book keeps.
#include "fuzz_support.hpp"
#include "openings/pgnbook.hpp"
#include "records/pgn_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorelle;
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  PgnReader reader(text);
  std::uint64_t games = 0;
  while (auto game = reader.next()) {
    fuzz::require(game->number == ++games, "games are counted from 1");
    (void)game->tag("FEN");
  }
  (void)read_pgn_book(fuzz::write_scratch("book.pgn", text), data[0] % 32);
  return 0;
}
