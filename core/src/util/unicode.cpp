#include "util/unicode.hpp"

#include <cstddef>

namespace vantorelle {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  std::size_t length;  // 0: never starts a character
  unsigned char second_min;
  unsigned char second_max;
};

// The allowed range of the second byte excludes overlong forms, surrogates and code points
// above U+10FFFF.
constexpr LeadByte classify(unsigned char b) {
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
  auto lead = classify(static_cast<unsigned char>(s[pos]));
  bad_end = pos + 1;
  if (lead.length == 0) return 0;
  for (std::size_t k = 1; k < lead.length; ++k) {
    std::size_t at = pos + k;
    if (at >= s.size()) return 0;
    auto b = static_cast<unsigned char>(s[at]);
    unsigned char lo = k == 1 ? lead.second_min : 0x80;
    unsigned char hi = k == 1 ? lead.second_max : 0xBF;
    if (b < lo || b > hi) return 0;
    bad_end = at + 1;
  }
  return lead.length;
}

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
    if (std::size_t len = character_length(bytes, pos, bad_end); len != 0) {
      pos += len;
      continue;
    }
    out.append(bytes.substr(copied, pos - copied));
    out.append(kReplacement);
    pos = copied = bad_end;
  }
  out.append(bytes.substr(copied));
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

}  // namespace vantorelle
