// Classes of ASCII characters as our text formats (JSON, TOML, decimal numbers, a benchmark's
// output) define them: never the locale's. Any other byte, or a reader's end mark, is in no class.
#pragma once

#include <algorithm>
#include <string_view>

namespace vantorelle {

constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

// A non-empty run of ASCII digits and nothing else.
constexpr bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return is_ascii_digit(c); });
}

}  // namespace vantorelle
