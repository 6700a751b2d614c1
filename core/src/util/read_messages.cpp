/*
 * Builds the fixed failure texts used when a parsed document is read into a typed record, each by
 * formatting its inputs into one set wording. unknown_variant relies on expected_names for its
 * list, and string_description relies on debug_quote for the escaping. The other functions stand
 * alone.
 */
#include "util/read_messages.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace vantorelle::read_messages {

std::string invalid_type(std::string_view unexpected, std::string_view expecting) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expecting);
}

std::string invalid_value(std::string_view unexpected, std::string_view expecting) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expecting);
}

std::string invalid_length(size_t length, std::string_view expecting) {
  return fmt::format("invalid length {}, expected {}", length, expecting);
}

std::string missing_field(std::string_view field) {
  return fmt::format("missing field `{}`", field);
}

std::string duplicate_field(std::string_view field) {
  return fmt::format("duplicate field `{}`", field);
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> names) {
  // An empty list gets its own sentence, because expected_names would otherwise return "one of "
  // with nothing after it.
  if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", variant);
  return fmt::format("unknown variant `{}`, expected {}", variant, expected_names(names));
}

std::string expected_names(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  // With three or more names the result reads "one of `a`, `b`, `c`", with no "or" before the last
  // name.
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string struct_with_elements(std::string_view expecting, size_t count) {
  return fmt::format("{} with {} elements", expecting, count);
}

std::string boolean_description(bool value) {
  // fmt writes a bool as true or false, which gives "boolean `true`".
  return fmt::format("boolean `{}`", value);
}

std::string integer_description(std::string_view digits) {
  return fmt::format("integer `{}`", digits);
}

std::string string_description(std::string_view text) {
  return "string " + debug_quote(text);
}

std::string_view sequence_description() {
  return "sequence";
}

std::string_view map_description() {
  return "map";
}

std::string float_description(double value) {
  std::string digits = fmt::format("{}", value);
  // fmt's shortest form writes 2.0 as "2", so ".0" is added to it. "1.5", "1e+20", "inf" and "nan"
  // already hold a point or one of these letters and stay as they are.
  if (digits.find_first_of(".ein") == std::string::npos) digits += ".0";
  return fmt::format("floating point `{}`", digits);
}

}  // namespace vantorelle::read_messages
