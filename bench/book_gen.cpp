// vantorelle_book_gen: writes large opening books made of random legal playouts, for the
// benchmarks of reading and checking books (bench/book_scale.py).
//
//   vantorelle_book_gen epd FILE LINES [FORM]  positions after 4 to 40 random plies, written as
//                                              FORM: "six" FEN fields (the default), "four" (no
//                                              counters) or "ops" (counters as hmvc and fmvn)
//   vantorelle_book_gen pgn FILE GAMES PLIES   games of PLIES random plies with a few tags
//   vantorelle_book_gen bin FILE ENTRIES       a Polyglot book sorted by key
//
// The same arguments always give the same file.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/chess_game.hpp"
#include "epd_forms.hpp"
#include "openings/polyglot.hpp"
#include "util/rng.hpp"

namespace vantorelle {
namespace {

// Plays up to `plies` random legal moves; stops early at a position without a move.
void random_playout(ChessGame& game, Rng& rng, std::uint64_t plies, std::string* sans) {
  for (std::uint64_t ply = 0; ply < plies; ++ply) {
    const MoveList moves = legal_moves(game);
    if (moves.empty()) return;
    if (sans != nullptr) {
      if ((ply & 1) == 0) *sans += fmt::format("{}. ", ply / 2 + 1);
      *sans += play_move(game, moves[rng.below(moves.size())]);
      *sans += ' ';
    } else {
      play_move(game, moves[rng.below(moves.size())]);
    }
  }
}

std::optional<EpdForm> epd_form(std::string_view name) {
  if (name == "six") return EpdForm::Six;
  if (name == "four") return EpdForm::Four;
  if (name == "ops") return EpdForm::Operations;
  return std::nullopt;
}

int write_epd(std::FILE* out, std::uint64_t lines, EpdForm form) {
  Rng rng(1);
  for (std::uint64_t i = 0; i < lines; ++i) {
    ChessGame game = game_from_startpos();
    random_playout(game, rng, 4 + rng.below(37), nullptr);
    fmt::print(out, "{}\n", epd_line(position_fen(game), form));
  }
  return 0;
}

int write_pgn(std::FILE* out, std::uint64_t games, std::uint64_t plies) {
  Rng rng(2);
  std::string sans;
  for (std::uint64_t i = 0; i < games; ++i) {
    ChessGame game = game_from_startpos();
    sans.clear();
    random_playout(game, rng, plies, &sans);
    fmt::print(out, "[Event \"bench\"]\n[Round \"{}\"]\n[Result \"*\"]\n\n{}*\n\n", i + 1, sans);
  }
  return 0;
}

std::uint16_t polyglot_move_bits(const ChessGame& game, Move move) {
  const std::string uci = move_to_uci(game, move);
  int promotion = 0;
  if (uci.size() == 5) promotion = 1 + static_cast<int>(std::string_view("nbrq").find(uci[4]));
  return static_cast<std::uint16_t>((uci[3] - '1') << 3 | (uci[2] - 'a') | (uci[0] - 'a') << 6 |
                                    (uci[1] - '1') << 9 | promotion << 12);
}

void put_big_endian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

int write_polyglot(std::FILE* out, std::uint64_t entries) {
  Rng rng(3);
  std::vector<PolyglotEntry> book;
  book.reserve(static_cast<std::size_t>(entries));
  while (book.size() < entries) {
    ChessGame game = game_from_startpos();
    for (int ply = 0; ply < 24 && book.size() < entries; ++ply) {
      const MoveList moves = legal_moves(game);
      if (moves.empty()) break;
      const Move move = moves[rng.below(moves.size())];
      book.push_back(PolyglotEntry{.key = polyglot_key(game),
                                   .move = polyglot_move_bits(game, move),
                                   .weight = static_cast<std::uint16_t>(1 + rng.below(100))});
      play_move(game, move);
    }
  }
  std::ranges::stable_sort(book, {}, &PolyglotEntry::key);
  std::string record;
  for (const PolyglotEntry& entry : book) {
    record.clear();
    put_big_endian(record, entry.key, 8);
    put_big_endian(record, entry.move, 2);
    put_big_endian(record, entry.weight, 2);
    put_big_endian(record, 0, 4);
    std::fwrite(record.data(), 1, record.size(), out);
  }
  return 0;
}

std::uint64_t number(const char* text) {
  std::uint64_t value = 0;
  const std::string_view view(text);
  std::from_chars(view.data(), view.data() + view.size(), value);
  return value;
}

}  // namespace
}  // namespace vantorelle

int main(int argc, char** argv) {
  using namespace vantorelle;
  if (argc < 4) {
    std::fputs("usage: vantorelle_book_gen epd|pgn|bin FILE COUNT [FORM|PLIES]\n", stderr);
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::optional<EpdForm> form = epd_form(kind == "epd" && argc > 4 ? argv[4] : "six");
  if (!form) {
    std::fputs("vantorelle_book_gen: an EPD book's form is six, four or ops\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  int status = 2;
  if (kind == "epd") status = write_epd(out, number(argv[3]), *form);
  if (kind == "pgn") status = write_pgn(out, number(argv[3]), argc > 4 ? number(argv[4]) : 16);
  if (kind == "bin") status = write_polyglot(out, number(argv[3]));
  if (std::fclose(out) != 0) return 1;
  return status;
}
