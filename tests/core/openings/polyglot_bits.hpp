// The move field of a Polyglot book entry, written from UCI text by the book tests and benchmarks.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantorelle::testing {

// Polyglot move bits of a UCI text, with an explicit promotion value.
inline std::uint16_t polyglot_move(std::string_view uci, int promotion = 0) {
  return static_cast<std::uint16_t>((uci[3] - '1') << 3 | (uci[2] - 'a') | (uci[0] - 'a') << 6 |
                                    (uci[1] - '1') << 9 | promotion << 12);
}

}  // namespace vantorelle::testing
