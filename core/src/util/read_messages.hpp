// The wording of failures when a parsed document (JSON or TOML) is read into a typed record.
//
// The texts are fixed because logs, reports and tests compare them. A description of an
// offending value is "integer `5`", "floating point `1.5`", "string \"x\"", "boolean `true`",
// "unit value" (null), "sequence" or "map"; an expecting text names what was wanted ("u32",
// "a string", "struct GameResult").
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vantorelle::read_messages {

std::string invalid_type(std::string_view unexpected, std::string_view expecting);
std::string invalid_value(std::string_view unexpected, std::string_view expecting);
std::string invalid_length(size_t length, std::string_view expecting);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
// The variant as given, then the accepted names in their order.
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> names);

// "`a`", "`a` or `b`", or "one of `a`, `b`, `c`", keeping the given order.
std::string expected_names(std::span<const std::string_view> names);
// "struct GameResult with 4 elements": what a record given as an array falls short of.
std::string struct_with_elements(std::string_view expecting, size_t count);

// Descriptions of offending values.
std::string boolean_description(bool value);
// `digits`: the integer's decimal text, "-" first when negative.
std::string integer_description(std::string_view digits);
// A float's description: its shortest round-trip digits, with ".0" when they show no point,
// exponent or special word ("floating point `2.0`").
std::string float_description(double value);
std::string string_description(std::string_view text);
std::string_view sequence_description();
std::string_view map_description();

}  // namespace vantorelle::read_messages
