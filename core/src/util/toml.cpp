/*
 * Holds the out-of-line members of the TOML tree, and parse, which hands the whole text to
 * detail::Parser.
 */
#include "util/toml.hpp"

#include "util/toml_parser.hpp"

namespace vantorelle::toml {

std::string Integer::to_string() const {
  return negative ? "-" + std::to_string(magnitude) : std::to_string(magnitude);
}

const Entry* Table::find(std::string_view key) const {
  // The scan runs in document order, and the first entry with the key wins.
  for (const Entry& entry : entries) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::expected<Value, ParseError> parse(std::string_view text) {
  return detail::Parser(text).run();
}

}  // namespace vantorelle::toml
