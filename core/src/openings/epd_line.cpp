#include "openings/epd_line.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "util/ascii.hpp"
#include "util/unicode.hpp"

namespace vantorelle {
namespace {

// The bytes of a line as plain_fen_fields sees them.
enum class LineByte : std::uint8_t { Field, Blank, BeyondAscii };

constexpr std::array<LineByte, 256> kLineBytes = [] {
  std::array<LineByte, 256> table{};
  table[' '] = LineByte::Blank;
  for (int c = 0x09; c <= 0x0d; ++c) table[static_cast<std::size_t>(c)] = LineByte::Blank;
  for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = LineByte::BeyondAscii;
  return table;
}();

LineByte byte_kind(char c) {
  return kLineBytes[static_cast<unsigned char>(c)];
}

// The offset of the first byte from `at` on that may be other than a field's (a blank, or a byte
// beyond ASCII), found eight bytes at a time; of the first of the last few bytes, fewer than
// eight, where no such byte comes before them. A book's placement field is some forty bytes.
std::size_t past_plain_words(std::string_view line, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // Bytes below this are the blanks, and control characters: field bytes, but rare enough to be
  // left to the test of one byte at a time.
  constexpr std::uint64_t kFirstPrintable = 0x21;
  std::uint64_t word = 0;
  while (at + sizeof word <= line.size()) {
    std::memcpy(&word, line.data() + at, sizeof word);
    // A high bit where a byte is beyond ASCII, or where subtracting borrowed below a byte's
    // value. A borrow runs on only into the bytes after a byte that is below: the first byte
    // marked is one of those sought.
    const std::uint64_t marked = ((word - kOnes * kFirstPrintable) | word) & kHighBits;
    if (marked == 0) {
      at += sizeof word;
    } else if constexpr (std::endian::native == std::endian::little) {
      return at + static_cast<std::size_t>(std::countr_zero(marked)) / 8;
    } else {
      return at;
    }
  }
  return at;
}

bool is_blank(char c) {
  return byte_kind(c) == LineByte::Blank;
}

bool one_field(std::string_view text) {
  return !text.empty() && std::ranges::none_of(text, is_blank);
}

// The counters of the ASCII operations `text` as FenComposer reads them (its parts cut at every
// ";" and trimmed, blanks collapsed, the last of each name winning), false where a byte beyond
// ASCII stands or a counter is not one field. One pass over the bytes: a book of a million lines
// with operations is checked at nearly the cost of one without.
bool operation_counters(std::string_view text, std::string_view& halfmove,
                        std::string_view& fullmove) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    while (at != end && is_blank(*at)) ++at;
    const char* const part = at;
    for (; at != end && *at != ';'; ++at) {
      if (byte_kind(*at) == LineByte::BeyondAscii) return false;
    }
    const char* part_end = at;
    if (at != end) ++at;
    while (part_end != part && is_blank(part_end[-1])) --part_end;
    // A name of four letters, a blank, then the value (trimmed at both ends already).
    const std::string_view operation(part, static_cast<std::size_t>(part_end - part));
    if (operation.size() <= 5 || !is_blank(operation[4])) continue;
    std::string_view value = operation.substr(5);
    while (is_blank(value.front())) value.remove_prefix(1);
    if (operation.starts_with("hmvc")) halfmove = value;
    if (operation.starts_with("fmvn")) fullmove = value;
  }
  return one_field(halfmove) && one_field(fullmove);
}

}  // namespace

bool FenComposer::compose(std::string_view line) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  std::string_view rest = line;
  for (; count < fields.size(); ++count) {
    fields[count] = take_word(rest);
    if (fields[count].empty()) break;
  }
  if (count < 4) return false;
  std::string_view halfmove = "0";
  std::string_view fullmove = "1";
  if (counters_ == EpdCounters::Fields && count == 6 && all_ascii_digits(fields[4]) &&
      all_ascii_digits(fields[5])) {
    halfmove = fields[4];
    fullmove = fields[5];
  } else {
    // The counters named by operations ("hmvc 4; fmvn 9; id x;"), the words after the fourth
    // field joined by single spaces; the last of each wins.
    rest = line.substr(static_cast<std::size_t>(fields[3].data() + fields[3].size() - line.data()));
    operations_.clear();
    for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
      if (!operations_.empty()) operations_ += ' ';
      operations_.append(word);
    }
    std::string_view text = operations_;
    while (!text.empty()) {
      const std::size_t end = text.find(';');
      const std::string_view part = trim_white_space(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (part.size() <= 4) continue;
      if (part.starts_with("hmvc ")) halfmove = trim_white_space(part.substr(5));
      if (part.starts_with("fmvn ")) fullmove = trim_white_space(part.substr(5));
    }
  }
  fen_.clear();
  for (std::size_t i = 0; i < 4; ++i) {
    fen_.append(fields[i]);
    fen_ += ' ';
  }
  fen_.append(halfmove);
  fen_ += ' ';
  fen_.append(fullmove);
  return true;
}

std::optional<std::array<std::string_view, 6>> plain_fen_fields(std::string_view line,
                                                                EpdCounters counters) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  std::size_t at = 0;
  for (; count < fields.size(); ++count) {
    while (at < line.size() && byte_kind(line[at]) == LineByte::Blank) ++at;
    const std::size_t start = at;
    at = past_plain_words(line, at);
    while (at < line.size() && byte_kind(line[at]) == LineByte::Field) ++at;
    if (at < line.size() && byte_kind(line[at]) == LineByte::BeyondAscii) return std::nullopt;
    if (at == start) break;
    fields[count] = line.substr(start, at - start);
  }
  if (counters == EpdCounters::Fields && count == 6 && all_ascii_digits(fields[4]) &&
      all_ascii_digits(fields[5])) {
    return fields;
  }
  if (count < 4) return std::nullopt;
  const std::size_t after_fourth =
      static_cast<std::size_t>(fields[3].data() + fields[3].size() - line.data());
  fields[4] = "0";
  fields[5] = "1";
  if (!operation_counters(line.substr(after_fourth), fields[4], fields[5])) return std::nullopt;
  return fields;
}

}  // namespace vantorelle
