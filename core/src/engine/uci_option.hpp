// One option an engine declared: a UCI "option" line, or what the CECP adapter makes of a
// "feature option" line.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

struct UciOption {
  std::string name;                          // may contain spaces
  std::string type;                          // "string" when the line names none
  std::optional<std::string> default_value;  // empty text when "default" has no words after it
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
  std::vector<std::string> var;  // one entry per "var", in order

  friend bool operator==(const UciOption&, const UciOption&) = default;
};

// A whole word as a decimal number with an optional leading "+" ("-" too for signed types), as
// engines write the numbers of their option and info lines.
template <typename T>
std::optional<T> parse_uci_number(std::string_view word) {
  if (word.starts_with('+')) {
    word.remove_prefix(1);
    if (word.starts_with('-')) return std::nullopt;
  }
  T value{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Reads the text after "option name ": the words before the first keyword (type, default, min,
// max, var) form the name, each keyword takes the words up to the next one. Nothing when the
// name is empty.
std::optional<UciOption> parse_uci_option(std::string_view text);

}  // namespace vantorelle
