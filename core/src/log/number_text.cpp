#include "log/number_text.hpp"

#include <charconv>

namespace vantorelle {

std::optional<uint32_t> parse_u32_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace vantorelle
