// Classes of ASCII characters as our text formats (JSON, TOML, decimal numbers, a benchmark's
// output) define them: never the locale's. Any other byte, or a reader's end mark, is in no class.
#pragma once

namespace vantorelle {

constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace vantorelle
