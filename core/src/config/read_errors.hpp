// The failures of mapping a TOML document onto the configuration model: the shared wording of
// util/read_messages, placed at a position in the document.
//
// Where the carets of a rendered failure point (a failure without a span is shown with the path
// of keys leading to it instead):
//   unknown or duplicate field            the key as written
//   invalid type or value, enum failures  the offending value
//   missing field, invalid length         the table or array that lacks it
// Value descriptions, in the words of a TOML file: an integer with its sign and decimal digits, a
// float in its shortest round-trip form (with ".0" when that form has no point, exponent, "inf" or
// "nan"), a string in double quotes with escapes, "array", "table", and a date-time as "datetime"
// with its text as written. A table of the model is expected as "a table"; a table given as a
// positional array that ends too early as "a table, or an array of {} values".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/toml.hpp"

namespace vantorelle {

std::string describe_value(const toml::Value& value);

toml::ParseError read_error(std::string message, std::optional<toml::Span> span);
toml::ParseError invalid_type(const toml::Value& value, std::string_view expecting);
toml::ParseError invalid_value(const toml::Value& value, std::string_view expecting);
toml::ParseError unknown_field(std::string_view key, std::optional<toml::Span> span,
                               std::span<const std::string_view> fields);
toml::ParseError duplicate_field(const toml::Entry& entry);
toml::ParseError missing_field(std::string_view key, const toml::Value& table);
toml::ParseError invalid_length(size_t position, size_t field_count,
                                const toml::Value& array);

// A failure that has no span records the key (or array index) it was found under, outermost
// first, so it can still be located.
toml::ParseError within(toml::ParseError error, std::string key);

}  // namespace vantorelle
