/*
 * Parses a whole text as an unsigned decimal with std::from_chars, which takes no sign, after
 * removing one leading "+".
 */
#include "log/number_text.hpp"

#include <charconv>

namespace vantorelle {
namespace {

template <typename T>
std::optional<T> parse_unsigned_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  T value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // Overflow ("4294967296" as u32), a bare "+" and "++1" all fail; stop != end refuses trailing
  // text such as "12a".
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint32_t> parse_u32_text(std::string_view text) {
  return parse_unsigned_text<uint32_t>(text);
}

std::optional<uint64_t> parse_u64_text(std::string_view text) {
  return parse_unsigned_text<uint64_t>(text);
}

}  // namespace vantorelle
