/*
 * Returns the bracket hint only for the three array-of-tables names, with the key written into
 * both the double- and single-bracket spellings.
 */
#include "config/single_table_hint.hpp"

#include <fmt/format.h>

#include <array>

namespace vantorelle {

std::optional<std::string> single_table_hint(std::string_view key) {
  constexpr std::array<std::string_view, 3> kArrays = {"engine", "kibitzer", "player"};
  for (std::string_view array : kArrays) {
    if (key != array) continue;
    return fmt::format(
        ": write each entry as an `[[{0}]]` table, with two brackets; `[{0}]` is one table", key);
  }
  return std::nullopt;
}

}  // namespace vantorelle
