/*
 * Reads an engine option from a TOML value and turns one back into text. read_option_value tries a
 * boolean, then an integer narrowed by signed_value, then a string, and otherwise builds a refusal
 * saying what to write. fmt_option_value gives the text form that check_engine_texts searches for
 * line breaks.
 */
#include "config/engine_config.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "config/enum_reader.hpp"

namespace vantorelle {
namespace {

// toml::Integer holds a sign and a 64-bit magnitude. A positive one fits up to 2^63 - 1 and a
// negative one up to 2^63, which is INT64_MIN; anything larger gives nothing.
std::optional<int64_t> signed_value(const toml::Integer& integer) {
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!integer.negative) {
    if (integer.magnitude > kMax) return std::nullopt;
    return static_cast<int64_t>(integer.magnitude);
  }
  if (integer.magnitude > kMax + 1) return std::nullopt;
  // -(m - 1) - 1 stays in range for m = 2^63.
  return -static_cast<int64_t>(integer.magnitude - 1) - 1;
}

}  // namespace

std::string fmt_option_value(const OptionValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const auto* number = std::get_if<int64_t>(&value)) return fmt::format("{}", *number);
  return std::get<std::string>(value);
}

ReadResult<OptionValue> read_option_value(const toml::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value.data)) return OptionValue(*flag);
  if (const auto* integer = std::get_if<toml::Integer>(&value.data)) {
    if (auto number = signed_value(*integer)) return OptionValue(*number);
  }
  if (const auto* text = std::get_if<std::string>(&value.data)) return OptionValue(*text);
  std::string message = "data did not match any variant of untagged enum OptionValue: ";
  // Reached only when the integer's magnitude did not fit, since a fitting one returned above.
  if (std::holds_alternative<toml::Integer>(value.data)) {
    message += "an integer option must fit in 64 bits; write it in quotes, as a string";
  } else if (const auto* number = std::get_if<double>(&value.data)) {
    message += fmt::format(
        "an engine option is a boolean, an integer or a string; write \"{}\", in quotes", *number);
  } else {
    message += "an engine option is a boolean, an integer or a string";
  }
  return std::unexpected(read_error(std::move(message), value.span));
}

}  // namespace vantorelle
