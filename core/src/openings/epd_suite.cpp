#include "openings/epd_suite.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "chess/chess_game.hpp"
#include "openings/source_file.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

struct Counters {
  std::string halfmove = "0";
  std::string fullmove = "1";
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The counters named by EPD operations ("hmvc 4; fmvn 9; id x;"); the last of each wins.
Counters counters_from_operations(std::string_view operations) {
  Counters counters;
  while (!operations.empty()) {
    std::size_t end = operations.find(';');
    std::string_view part = trim_white_space(operations.substr(0, end));
    operations.remove_prefix(end == std::string_view::npos ? operations.size() : end + 1);
    if (part.size() <= 4) continue;
    if (part.starts_with("hmvc ")) counters.halfmove = trim_white_space(part.substr(5));
    if (part.starts_with("fmvn ")) counters.fullmove = trim_white_space(part.substr(5));
  }
  return counters;
}

Counters counters_of(const std::vector<std::string_view>& fields) {
  if (fields.size() >= 6 && all_digits(fields[4]) && all_digits(fields[5])) {
    return {std::string(fields[4]), std::string(fields[5])};
  }
  std::string operations;
  for (std::size_t i = 4; i < fields.size(); ++i) {
    if (!operations.empty()) operations += ' ';
    operations += fields[i];
  }
  return counters_from_operations(operations);
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::string_view field = take_word(line); !field.empty(); field = take_word(line)) {
    fields.push_back(field);
  }
  return fields;
}

bool is_skipped(std::string_view line) {
  return line.empty() || line.starts_with('#') || line.starts_with(';');
}

}  // namespace

Result<std::vector<Opening>> read_epd_suite(const std::filesystem::path& path, bool chess960) {
  auto text = read_opening_text(path);
  if (!text) return std::unexpected(std::move(text).error());
  const std::string file = utf8_lossy(path.native());
  const std::string label = source_label(path);
  std::vector<Opening> openings;
  std::string_view rest = *text;
  for (std::size_t number = 1; !rest.empty(); ++number) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (is_skipped(line)) continue;
    auto fields = split_fields(line);
    if (fields.size() < 4) {
      return std::unexpected(
          CoreError::opening(fmt::format("{}:{}: not an EPD/FEN line", file, number)));
    }
    Counters counters = counters_of(fields);
    std::string fen = fmt::format("{} {} {} {} {} {}", fields[0], fields[1], fields[2], fields[3],
                                  counters.halfmove, counters.fullmove);
    if (auto game = game_from_fen(fen, chess960); !game) {
      return std::unexpected(
          CoreError::opening(fmt::format("{}:{}: {}", file, number, game.error())));
    }
    openings.push_back(Opening{.label = label,
                               .fen = fen,
                               .index = openings.size(),
                               .setup_fen = fen,
                               .chess960 = chess960});
  }
  return openings;
}

}  // namespace vantorelle
