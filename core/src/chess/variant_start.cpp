#include "chess/variant_start.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace vantorelle {

namespace {

// The two knights' places among the five files left after bishops and queen.
constexpr std::array<std::array<int, 2>, 10> kKnightPlaces = {{
    {0, 1},
    {0, 2},
    {0, 3},
    {0, 4},
    {1, 2},
    {1, 3},
    {1, 4},
    {2, 3},
    {2, 4},
    {3, 4},
}};

// The file of the i-th (0-based) empty file of the rank, counted from the a-side.
int nth_empty_file(const std::string& rank, int i) {
  for (int file = 0; file < 8; ++file) {
    if (rank[file] == ' ' && i-- == 0) return file;
  }
  return -1;
}

// King side first: the king stands between its rooks, so that is from the h-file down.
std::string rook_files(std::string_view back_rank, char first_letter) {
  std::string letters;
  for (std::size_t file = back_rank.size(); file-- > 0;) {
    if (back_rank[file] == 'R') letters += static_cast<char>(first_letter + file);
  }
  return letters;
}

}  // namespace

std::string chess960_back_rank(std::uint32_t number) {
  std::uint32_t n = number % kChess960Positions;
  std::string rank(8, ' ');
  rank[2 * (n % 4) + 1] = 'B';
  n /= 4;
  rank[2 * (n % 4)] = 'B';
  n /= 4;
  rank[nth_empty_file(rank, static_cast<int>(n % 6))] = 'Q';
  n /= 6;
  const auto [first, second] = kKnightPlaces[n];
  const int first_file = nth_empty_file(rank, first);
  const int second_file = nth_empty_file(rank, second);
  rank[first_file] = 'N';
  rank[second_file] = 'N';
  for (const char piece : {'R', 'K', 'R'}) rank[nth_empty_file(rank, 0)] = piece;
  return rank;
}

std::string castling_letters_white(std::string_view back_rank) {
  return rook_files(back_rank, 'A');
}

std::string castling_letters_black(std::string_view back_rank) {
  return rook_files(back_rank, 'a');
}

std::string lowercase_back_rank(std::string_view back_rank) {
  std::string lower(back_rank);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string dfrc_start_fen(std::uint32_t white, std::uint32_t black) {
  const std::string white_rank = chess960_back_rank(white);
  const std::string black_rank = chess960_back_rank(black);
  return fmt::format("{}/pppppppp/8/8/8/8/PPPPPPPP/{} w {}{} - 0 1",
                     lowercase_back_rank(black_rank), white_rank,
                     castling_letters_white(white_rank), castling_letters_black(black_rank));
}

}  // namespace vantorelle
