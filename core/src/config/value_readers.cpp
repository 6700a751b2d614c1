/*
 * Converts single TOML values into the unsigned integers, floats, booleans, strings and paths the
 * configuration holds, each failing with a parse error that names what was expected. The unsigned
 * readers share read_unsigned, which tests the integer's sign flag and magnitude against a bound.
 * read_score_magnitude builds on read_u32 and only rewrites the message for a negative score.
 * entries_by_key gives a table's entries sorted by key for the readers that walk tables.
 */
#include "config/value_readers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <variant>

namespace vantorelle {
namespace {

// The expecting texts speak the specification's words: a reader's type names ("u32", "usize")
// mean nothing to the person who wrote the file.
constexpr std::string_view kWholeNumber32 = "a whole number from 0 to 4294967295";
// Both read_u64 and read_usize use this text, which is why read_usize asserts size_t is 64 bits.
constexpr std::string_view kWholeNumber64 = "a whole number from 0 to 18446744073709551615";

// An integer from 0 to `max`; a negative or larger one is an invalid value.
ReadResult<uint64_t> read_unsigned(const toml::Value& value, uint64_t max,
                                   std::string_view expecting) {
  // A value of another kind is a type fault, while an integer outside 0..max is a value fault;
  // example: -1 or 4294967296 for u32 gives invalid_value.
  const auto* integer = std::get_if<toml::Integer>(&value.data);
  if (integer == nullptr) return std::unexpected(invalid_type(value, expecting));
  if (integer->negative || integer->magnitude > max) {
    return std::unexpected(invalid_value(value, expecting));
  }
  return integer->magnitude;
}

ReadResult<std::string> read_text(const toml::Value& value, std::string_view expecting) {
  const auto* text = std::get_if<std::string>(&value.data);
  if (text == nullptr) return std::unexpected(invalid_type(value, expecting));
  return *text;
}

}  // namespace

ReadResult<uint32_t> read_u32(const toml::Value& value) {
  auto number = read_unsigned(value, std::numeric_limits<uint32_t>::max(), kWholeNumber32);
  if (!number) return std::unexpected(std::move(number).error());
  // The cast cannot truncate, since read_unsigned already bounded the magnitude by the uint32_t
  // maximum.
  return static_cast<uint32_t>(*number);
}

ReadResult<uint32_t> read_score_magnitude(const toml::Value& value) {
  auto score = read_u32(value);
  const auto* integer = std::get_if<toml::Integer>(&value.data);
  // Only a failure on a negative integer is rewritten; a non-integer or a too-large positive
  // number keeps read_u32's error, and `score = -300` is answered with `score = 300`.
  if (score || integer == nullptr || !integer->negative) return score;
  toml::ParseError error = std::move(score).error();
  error.heading = "value out of range";
  error.message = fmt::format(
      "`score` is the size of the evaluation, in centipawns, at which a side counts as lost: "
      "write the magnitude, `score = {}`",
      integer->magnitude);
  return std::unexpected(std::move(error));
}

ReadResult<uint64_t> read_u64(const toml::Value& value) {
  return read_unsigned(value, std::numeric_limits<uint64_t>::max(), kWholeNumber64);
}

ReadResult<size_t> read_usize(const toml::Value& value) {
  static_assert(sizeof(size_t) == sizeof(uint64_t), "usize keys are 64 bits wide");
  return read_unsigned(value, std::numeric_limits<size_t>::max(), kWholeNumber64);
}

ReadResult<double> read_f64(const toml::Value& value) {
  if (const auto* number = std::get_if<double>(&value.data)) return *number;
  if (const auto* integer = std::get_if<toml::Integer>(&value.data)) {
    // The sign is applied after conversion; magnitudes above 2^53 round, so 9007199254740993 is
    // read as 9007199254740992.
    auto magnitude = static_cast<double>(integer->magnitude);
    return integer->negative ? -magnitude : magnitude;
  }
  return std::unexpected(invalid_type(value, "a number"));
}

ReadResult<bool> read_bool(const toml::Value& value) {
  if (const auto* flag = std::get_if<bool>(&value.data)) return *flag;
  return std::unexpected(invalid_type(value, "a boolean"));
}

ReadResult<std::string> read_string(const toml::Value& value) {
  return read_text(value, "a string");
}

ReadResult<std::filesystem::path> read_path(const toml::Value& value) {
  auto text = read_text(value, "a path written as a string");
  if (!text) return std::unexpected(std::move(text).error());
  return std::filesystem::path(std::move(*text));
}

std::vector<const toml::Entry*> entries_by_key(const toml::Table& table) {
  std::vector<const toml::Entry*> entries;
  entries.reserve(table.entries.size());
  for (const toml::Entry& entry : table.entries) entries.push_back(&entry);
  // std::string comparison orders chars as unsigned bytes, and stable_sort keeps entries with
  // equal keys in the table's order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const toml::Entry* a, const toml::Entry* b) { return a->key < b->key; });
  return entries;
}

}  // namespace vantorelle
