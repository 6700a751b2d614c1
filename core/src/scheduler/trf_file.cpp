/*
 * Builds the TRF text for one round: header lines, then one line per player. Each player line is
 * made by writing fixed columns into a growing string with put_trf_field, which pads, aligns and
 * cuts each value. Player details come from a matching config entry when there is one. Numbers go
 * through put_trf_number, which fails the whole file with a Config error rather than cut a number
 * short. Each player line is trimmed of trailing blanks, and every line ends in CR LF.
 */
#include "scheduler/trf_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "util/unicode.hpp"

namespace vantorelle {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr uint32_t kRatingBase = 4000;

// A line break inside a name would split its record into two lines of the file.
std::string on_one_line(std::string_view text) {
  std::string line(text);
  std::ranges::replace_if(
      line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

// Sets the alignment in put_trf_field: "2.5" or "0000" is right-aligned, while an empty text or
// one with any other character, such as "3a", is left-aligned.
bool is_numeric_field(std::string_view text) {
  return !text.empty() &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

const HumanPlayerConfig* matching_entry(const TournamentConfig& config, std::string_view id) {
  auto it = std::ranges::find(config.player, id, &HumanPlayerConfig::id);
  return it == config.player.end() ? nullptr : &*it;
}

uint32_t tpn_of(std::span<const DutchPlayer> players, std::string_view id) {
  auto it = std::ranges::find(players, id, &DutchPlayer::id);
  return it == players.end() ? 0 : it->tpn;
}

// Points are counted in halves: 2 is a win, 1 a draw, anything else a loss. An unplayed game takes
// '+', 'D' or '-' in place of '1', '=' or '0'.
char game_result(const DutchHistoryEntry& entry) {
  if (entry.points == 2) return entry.played ? '1' : '+';
  if (entry.points == 1) return entry.played ? '=' : 'D';
  return entry.played ? '0' : '-';
}

char bye_result(const DutchHistoryEntry& entry) {
  switch (entry.kind) {
    case DutchEntryKind::PairingAllocatedBye:
      return 'U';
    case DutchEntryKind::HalfPointBye:
      return 'H';
    case DutchEntryKind::FullPointBye:
      return 'F';
    case DutchEntryKind::ZeroPointBye:
      return 'Z';
    case DutchEntryKind::Game:
      break;
  }
  // An entry of kind Game with no opponent falls through to a letter chosen by its points: 1 gives
  // 'H', 2 gives 'U', anything else 'Z'.
  return entry.points == 1 ? 'H' : entry.points == 2 ? 'U' : 'Z';
}

char colour_letter(const std::optional<Color>& colour) {
  if (!colour) return '-';
  return *colour == Color::White ? 'w' : 'b';
}

// A number cut to the width of its field would be another number: the round fails instead.
Result<void> put_trf_number(std::string& line, size_t column, size_t width, std::string_view text,
                            std::string_view what, const DutchPlayer& player) {
  if (text.size() > width) {
    return std::unexpected(CoreError::config(fmt::format(
        "cannot write the TRF file for bbpPairings: the {} {} of player {} ('{}') is wider than "
        "its {} columns",
        what, text, player.tpn, on_one_line(player.name), width)));
  }
  put_trf_field(line, column, width, text);
  return {};
}

// Sorts a copy so the blocks follow round order; the stable sort keeps entries of the same round
// in their given order. Blocks are placed by their position in the sorted list, not by round
// number. For example, the third entry (k = 2) puts its opponent number in columns 112..115, its
// colour in 117 and its result in 119.
Result<void> put_round_blocks(std::string& line, std::span<const DutchPlayer> players,
                              const DutchPlayer& player) {
  std::vector<DutchHistoryEntry> history = player.history;
  std::ranges::stable_sort(history, {}, &DutchHistoryEntry::round);
  for (size_t k = 0; k < history.size(); ++k) {
    const DutchHistoryEntry& entry = history[k];
    std::string opponent =
        entry.opponent ? std::to_string(tpn_of(players, *entry.opponent)) : "0000";
    // An entry without an opponent is a bye: opponent "0000", colour '-', and a letter from
    // bye_result.
    char colour = entry.opponent ? colour_letter(entry.colour) : '-';
    char result = entry.opponent ? game_result(entry) : bye_result(entry);
    if (auto put = put_trf_number(line, 92 + 10 * k, 4, opponent, "opponent number", player);
        !put) {
      return put;
    }
    put_trf_field(line, 97 + 10 * k, 1, std::string_view(&colour, 1));
    put_trf_field(line, 99 + 10 * k, 1, std::string_view(&result, 1));
  }
  return {};
}

Result<std::string> player_line(const TournamentConfig& config,
                                std::span<const DutchPlayer> players, const DutchPlayer& player) {
  std::string line;
  const HumanPlayerConfig* entry = matching_entry(config, player.id);
  std::string tpn = std::to_string(player.tpn);
  put_trf_field(line, 1, 3, "001");
  if (auto put = put_trf_number(line, 5, 4, tpn, "pairing number", player); !put) {
    return std::unexpected(std::move(put.error()));
  }
  if (entry && entry->title) put_trf_field(line, 11, 3, spelling(*entry->title));
  put_trf_field(line, 15, 33, on_one_line(player.name));
  // Without a config entry, the rating comes from the pairing number, e.g. 4000 - 12 = 3988 for
  // player 12. A pairing number above 4000 gives 0 instead of wrapping the unsigned subtraction.
  uint32_t rating = entry ? entry->rating : player.tpn > kRatingBase ? 0 : kRatingBase - player.tpn;
  if (auto put = put_trf_number(line, 49, 4, std::to_string(rating), "rating", player); !put) {
    return std::unexpected(std::move(put.error()));
  }
  if (entry && entry->federation) put_trf_field(line, 54, 3, on_one_line(*entry->federation));
  if (entry && entry->fide_id) {
    auto put = put_trf_number(line, 58, 11, std::to_string(*entry->fide_id), "FIDE id", player);
    if (!put) return std::unexpected(std::move(put.error()));
  }
  if (entry && entry->birth_date) put_trf_field(line, 70, 10, on_one_line(*entry->birth_date));
  // The score is held in half points, so 5 is written "2.5".
  const std::string points = fmt::format("{:.1f}", player.score * 0.5);
  if (auto put = put_trf_number(line, 81, 4, points, "score", player); !put) {
    return std::unexpected(std::move(put.error()));
  }
  put_trf_field(line, 86, 4, tpn);
  if (auto put = put_round_blocks(line, players, player); !put) {
    return std::unexpected(std::move(put.error()));
  }
  line.erase(line.find_last_not_of(" \t\v\f") + 1);
  return line;
}

}  // namespace

std::string ascii_trf_text(std::string_view text) {
  std::string ascii;
  // Bytes below 0x80 are kept. Of a multi-byte character, only the lead byte becomes '?' and its
  // continuation bytes are dropped, so "é" gives a single "?".
  for (char c : utf8_lossy(text)) {
    if (static_cast<unsigned char>(c) < 0x80) {
      ascii.push_back(c);
    } else if (!is_utf8_continuation(c)) {
      ascii.push_back('?');
    }
  }
  return ascii;
}

void put_trf_field(std::string& line, size_t column, size_t width, std::string_view text) {
  std::string field = ascii_trf_text(text);
  if (field.size() > width) {
    field.resize(width);
  } else if (is_numeric_field(field)) {
    field.insert(0, width - field.size(), ' ');
  } else {
    field.append(width - field.size(), ' ');
  }
  // Columns count from 1. When the line ends before the field does, replace covers only the
  // existing tail and the rest of the field is appended. For example, a 3-character line given
  // column 5 and width 4 is padded to 4 characters and then grows to 8.
  size_t start = column - 1;
  if (line.size() < start) line.append(start - line.size(), ' ');
  line.replace(start, std::min(width, line.size() - start), field);
}

Result<std::string> trf_text(const TournamentConfig& config, std::span<const DutchPlayer> players) {
  std::string text;
  auto add_line = [&](std::string_view line) {
    text.append(line);
    text.append(kLineEnd);
  };
  // The four header lines (name, round count, pairing system, initial colour) come in this order,
  // before any player line.
  add_line("012 " + on_one_line(config.event.value_or("Vantorelle tournament")));
  add_line(fmt::format("142 {}", config.rounds));
  add_line("092 FIDE_DUTCH_2026");
  add_line(config.initial_color == InitialColor::White ? "152 W" : "152 B");
  for (const DutchPlayer& player : players) {
    auto line = player_line(config, players, player);
    if (!line) return std::unexpected(std::move(line.error()));
    add_line(*line);
  }
  return text;
}

}  // namespace vantorelle
