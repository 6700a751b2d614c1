/*
 * Validates, repairs, decodes, trims, splits, lower-cases and measures UTF-8 text. classify and
 * character_length do every check of a multi-byte sequence, and character_length also reports
 * where a maximal ill-formed subsequence ends; length_at adds an ASCII shortcut, and code_point
 * decodes only what those two have accepted. The lossy copy, the validity scan, the trims and
 * take_word build on these, while to_lower_full and columns_of hand text to ICU for case mapping,
 * character category and East Asian width. The width functions walk text through measure_at, which
 * counts each ill-formed byte as one column.
 */
#include "util/unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "util/text_width.hpp"

namespace vantorelle {
namespace {

// The bytes append_utf8_lossy writes in place of each maximal ill-formed subsequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a lead byte tells: how many bytes the character takes and the allowed range of the byte
// right after it; later bytes always lie in 0x80..0xBF.
struct LeadByte {
  std::size_t length;  // 0: never starts a character
  unsigned char second_min;
  unsigned char second_max;
};

// The allowed range of the second byte excludes overlong forms, surrogates and code points
// above U+10FFFF.
constexpr LeadByte classify(unsigned char b) {
  // 0xC0, 0xC1 and 0xF5 and above fall through to length 0; 0xE0 needs a second byte of at least
  // 0xA0 to rule out overlong forms, 0xED stops at 0x9F to keep out surrogates, and 0xF4 stops at
  // 0x8F to stay at or below U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The length of the well-formed character at `pos`, or 0 with `bad_end` set to the end of the
// maximal ill-formed subsequence starting there.
std::size_t character_length(std::string_view s, std::size_t pos, std::size_t& bad_end) {
  // Trace of "\xE2\x82" then "A": the lead asks for 3 bytes, 0x82 is in range so bad_end becomes
  // 2, then "A" is out of range and 0 is returned with bad_end 2, so both bytes form one
  // ill-formed subsequence and "A" is read afresh.
  auto lead = classify(static_cast<unsigned char>(s[pos]));
  bad_end = pos + 1;
  if (lead.length == 0) return 0;
  for (std::size_t k = 1; k < lead.length; ++k) {
    std::size_t at = pos + k;
    // A sequence cut off by the end of the text is ill-formed up to that end.
    if (at >= s.size()) return 0;
    auto b = static_cast<unsigned char>(s[at]);
    unsigned char lo = k == 1 ? lead.second_min : 0x80;
    unsigned char hi = k == 1 ? lead.second_max : 0xBF;
    if (b < lo || b > hi) return 0;
    bad_end = at + 1;
  }
  return lead.length;
}

// The length of the character at `pos`, 0 when the bytes there are ill-formed.
std::size_t length_at(std::string_view s, std::size_t pos) {
  if (static_cast<unsigned char>(s[pos]) < 0x80) return 1;
  std::size_t bad_end = 0;
  return character_length(s, pos, bad_end);
}

// The code point of the well-formed character of `len` bytes at `pos`.
char32_t code_point(std::string_view s, std::size_t pos, std::size_t len) {
  // Masks off the marker bits of each byte and joins the payloads; for example C3 A9 gives (0x03
  // << 6) | 0x29 = 0xE9. No checks are made here, so `len` must come from length_at.
  auto b = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[pos + k]));
  };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1f) << 6) | (b(1) & 0x3f);
    case 3:
      return ((b(0) & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3f) << 12) | ((b(2) & 0x3f) << 6) | (b(3) & 0x3f);
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Columns a terminal gives the character: 2 for East Asian wide and full-width characters, 0 for
// combining marks, format characters and controls, 1 for the rest.
std::size_t columns_of(char32_t c) {
  // Category is tested first, so a mark, format character or control is 0 whatever its width
  // property; ambiguous-width characters count as 1.
  const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
      category == U_CONTROL_CHAR) {
    return 0;
  }
  const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// The length and columns of the character at `pos`: an ill-formed byte counts as one column
// (it is shown as U+FFFD).
std::pair<std::size_t, std::size_t> measure_at(std::string_view s, std::size_t pos) {
  // On ill-formed bytes only one byte is consumed, so "\xE2\x82" measures 2 columns, one per byte.
  std::size_t len = length_at(s, pos);
  if (len == 0) return {1, 1};
  return {len, columns_of(code_point(s, pos, len))};
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  std::size_t pos = 0;
  std::size_t copied = 0;  // bytes before this index are already in `out`
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad_end = 0;
    // Valid bytes stay pending between `copied` and `pos` and go out in one append when an error
    // or the end is reached.
    if (std::size_t len = character_length(bytes, pos, bad_end); len != 0) {
      pos += len;
      continue;
    }
    // Flushes the pending valid bytes, writes one replacement for the whole ill-formed subsequence
    // and resumes right after it.
    out.append(bytes.substr(copied, pos - copied));
    out.append(kReplacement);
    pos = copied = bad_end;
  }
  out.append(bytes.substr(copied));
}

std::size_t first_invalid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII, most of any text this program reads, a word at a time.
    constexpr std::uint64_t kHighBits = 0x8080808080808080U;
    std::uint64_t word = 0;
    // memcpy reads eight bytes without an alignment requirement; a set high bit in any of them
    // hands over to the byte-by-byte path, which retries the word scan after each character. For
    // "abcdefgh" then C3 A9, one word takes pos to 8, two bytes are too few for a word, C3 A9 is
    // one character, and npos results.
    while (pos + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & kHighBits) != 0) break;
      pos += sizeof word;
    }
    if (pos == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad_end = 0;
    std::size_t len = character_length(bytes, pos, bad_end);
    if (len == 0) return pos;
    pos += len;
  }
  return std::string_view::npos;
}

void append_utf8(std::string& out, char32_t code) {
  auto byte = [&](char32_t b) { out.push_back(static_cast<char>(b)); };
  // The form is chosen by range alone; for example 0x20AC is below 0x10000 and becomes E2 82 AC.
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Valid input fits exactly; each one-byte error adds two bytes, and the string grows as needed.
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  return first_invalid_utf8(bytes) == std::string_view::npos;
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t len = length_at(text, 0);
    // An ill-formed byte is never white space, so trimming stops at it and keeps it.
    if (len == 0 || !is_white_space(code_point(text, 0, len))) break;
    text.remove_prefix(len);
  }
  return text;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_utf8_continuation(text[start]) && text.size() - start < 4) --start;
    std::size_t len = length_at(text, start);
    // The character found must end exactly at the end of the text, else the tail is not trimmed; a
    // trailing E3 80 80 backs up to E3, decodes to U+3000 and is removed.
    if (len != text.size() - start || !is_white_space(code_point(text, start, len))) break;
    text.remove_suffix(len);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  return trim_trailing_white_space(trim_leading_white_space(text));
}

std::string_view take_word(std::string_view& text) {
  // Byte length of the white-space character at pos, or 0; ill-formed bytes count as not white, so
  // they belong to a word.
  auto white_at = [&](std::size_t pos) -> std::size_t {
    // ASCII, nearly every byte of the words read, without decoding.
    if (const auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
      return byte == ' ' || (byte >= 0x09 && byte <= 0x0d) ? 1 : 0;
    }
    std::size_t len = length_at(text, pos);
    return len != 0 && is_white_space(code_point(text, pos, len)) ? len : 0;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len = white_at(start);
    if (len == 0) break;
    start += len;
  }
  std::size_t end = start;
  while (end < text.size()) {
    // Printable ASCII, nearly every byte of a word, is taken with one test.
    if (const auto byte = static_cast<unsigned char>(text[end]); byte > 0x20 && byte < 0x80) {
      ++end;
      continue;
    }
    // Bytes of a multi-byte character that is not white are taken one at a time; its continuation
    // bytes are never white, so no character is split.
    if (white_at(end) != 0) break;
    ++end;
  }
  // When `text` holds only white space, start and end both reach its end, the word is empty and
  // `text` is emptied.
  auto word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

std::string to_lower_full(std::string_view text) {
  std::string source = utf8_lossy(text);
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale name selects root case rules, independent of the process locale; if opening
  // fails the repaired but unlowered text is returned.
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return source;
  std::string out(source.size(), '\0');
  auto lower_into = [&](std::string& buffer) {
    return ucasemap_utf8ToLower(map.get(), buffer.data(), static_cast<int32_t>(buffer.size()),
                                source.data(), static_cast<int32_t>(source.size()), &status);
  };
  // Lower-casing can lengthen text: on overflow ICU reports the needed length, the buffer is
  // resized to it and the mapping runs again.
  int32_t length = lower_into(out);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(length));
    length = lower_into(out);
  }
  if (U_FAILURE(status)) return source;
  // Trims to the length ICU wrote, which may be less than the source.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace vantorelle

namespace vantorelle {

std::size_t display_width(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto [len, width] = measure_at(text, pos);
    columns += width;
    pos += len;
  }
  return columns;
}

// Longest prefix whose width fits: with 3 columns and "ab" then a wide character, 1, 2, then 2 + 2
// > 3 stops, giving "ab". Zero-width characters right after a full prefix still fit.
std::string_view cut_to_width(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto [len, width] = measure_at(text, pos);
    if (used + width > columns) break;
    used += width;
    pos += len;
  }
  return text.substr(0, pos);
}

// Only pads; text already `columns` wide or wider comes back whole.
std::string pad_to_width(std::string_view text, std::size_t columns) {
  std::string out(text);
  std::size_t width = display_width(text);
  if (width < columns) out.append(columns - width, ' ');
  return out;
}

}  // namespace vantorelle
