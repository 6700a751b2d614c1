/*
 * Builds the mapping failures of reading a TOML document into the configuration model. Each
 * failure pairs the wording from util/read_messages with a span. For most failures the span is the
 * offending value's. For duplicate fields it is the key's, and for missing fields and short arrays
 * it is the enclosing table's or array's. describe_value turns a value into the words those
 * messages quote. within records the key path only for failures that have no span to point at.
 */
#include "config/read_errors.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <utility>
#include <variant>

#include "util/read_messages.hpp"

namespace vantorelle {

// Dispatches on the variant's alternative, so every kind of value gets a description. The final
// else covers the one alternative left, the table.
std::string describe_value(const toml::Value& value) {
  return std::visit(
      [](const auto& data) -> std::string {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, bool>) {
          return read_messages::boolean_description(data);
        } else if constexpr (std::is_same_v<T, toml::Integer>) {
          return read_messages::integer_description(data.to_string());
        } else if constexpr (std::is_same_v<T, double>) {
          return read_messages::float_description(data);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return read_messages::string_description(data);
        } else if constexpr (std::is_same_v<T, toml::Datetime>) {
          return fmt::format("datetime `{}`", data.text);
        } else if constexpr (std::is_same_v<T, toml::Array>) {
          return "array";
        } else {
          return "table";
        }
      },
      value.data);
}

toml::ParseError read_error(std::string message, std::optional<toml::Span> span) {
  return toml::ParseError{std::move(message), span, {}};
}

toml::ParseError invalid_type(const toml::Value& value, std::string_view expecting) {
  return read_error(read_messages::invalid_type(describe_value(value), expecting), value.span);
}

toml::ParseError invalid_value(const toml::Value& value, std::string_view expecting) {
  return read_error(read_messages::invalid_value(describe_value(value), expecting), value.span);
}

// The message lists the expected names, so a misspelt key is shown beside the ones this table
// accepts.
toml::ParseError unknown_field(std::string_view key, std::optional<toml::Span> span,
                               std::span<const std::string_view> fields) {
  return read_error(
      fmt::format("unknown field `{}`, expected {}", key, read_messages::expected_names(fields)),
      span);
}

// Points at the key as written, not at its value, because the repeated key is what is wrong.
toml::ParseError duplicate_field(const toml::Entry& entry) {
  return read_error(read_messages::duplicate_field(entry.key), entry.key_span);
}

// No span of its own exists for a missing key, so the carets point at the table that lacks it.
toml::ParseError missing_field(std::string_view key, const toml::Value& table) {
  return read_error(read_messages::missing_field(key), table.span);
}

// For a record of 3 fields, the expected text reads "a table, or an array of 3 values".
toml::ParseError invalid_length(size_t position, size_t field_count, const toml::Value& array) {
  return read_error(read_messages::invalid_length(
                        position, fmt::format("a table, or an array of {} values", field_count)),
                    array.span);
}

// Calls unwind from the inner key to the outer one, so inserting at the front leaves the path
// outermost first. For example, wrapping in "st" and then in "kibitzer" gives ["kibitzer", "st"].
// A failure with a span is returned unchanged.
toml::ParseError within(toml::ParseError error, std::string key) {
  if (!error.span) error.path.insert(error.path.begin(), std::move(key));
  return error;
}

}  // namespace vantorelle
