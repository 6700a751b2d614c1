// Decoding JSON values into typed records, with the program's fixed failure texts.
//
// Readers of single values fail with "invalid type: {}, expected {}" when the JSON kind is wrong
// and "invalid value: {}, expected {}" when an integer is out of its range; integers must be
// written without fraction or exponent. Failures carry the place of the offending value.
//
// RecordReader reads a record given as an object (members in any order, unknown keys ignored;
// the reader refuses repeated keys) or as an array of its fields in declaration order. Fields
// are read in declaration order, and the whole record is read before a missing field is
// reported: a value that fails is reported before a missing field, and of several failing values
// the first in the text wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/json_reader.hpp"
#include "util/json_value.hpp"

namespace vantorelle::json {

// "integer `5`", "floating point `1.5`", "string \"x\"", "boolean `true`", "unit value" (null),
// "sequence" or "map".
std::string describe(const Value& v);

Error invalid_type(const Value& v, std::string_view expecting);
Error invalid_value(const Value& v, std::string_view expecting);

Expected<bool> read_bool(const Value& v);           // "a boolean"
Expected<uint64_t> read_u64(const Value& v);        // "u64"
Expected<uint32_t> read_u32(const Value& v);        // "u32"
Expected<int64_t> read_i64(const Value& v);         // "i64"
Expected<int32_t> read_i32(const Value& v);         // "i32"
Expected<double> read_f64(const Value& v);          // any number; "f64"
Expected<std::string> read_string(const Value& v);  // "a string"

// Elements of an array ("a sequence"), each read by `read`, stopping at the first failure.
template <typename Read>
auto read_sequence(const Value& v, Read read)
    -> Expected<std::vector<typename std::invoke_result_t<Read, const Value&>::value_type>> {
  using T = typename std::invoke_result_t<Read, const Value&>::value_type;
  const Elements* items = v.as_array();
  if (items == nullptr) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(items->size());
  for (const Value& item : *items) {
    auto element = read(item);
    if (!element) return std::unexpected(element.error());
    out.push_back(std::move(*element));
  }
  return out;
}

// A unit-only enumeration: the index of `names` equal to the string; an object whose only member
// is such a name with the value null reads the same. Unknown names fail with
// "unknown variant `{}`, expected {}"; other kinds fail naming `expecting` ("enum Termination").
Expected<size_t> read_variant(const Value& v, std::string_view expecting,
                              std::span<const std::string_view> names);

class RecordReader {
 public:
  // What a record given as an array may leave out at its end: only fields with a default, or
  // also optional ones.
  enum class ShortArray { DefaultsOnly, OptionalToo };

  // Fails with invalid type naming `expecting` ("struct GameResult") unless the value is an
  // object or array, and with "invalid length {}, expected {} elements in sequence" for an array
  // longer than the record.
  static Expected<RecordReader> open(const Value& v, std::string_view expecting,
                                     std::span<const std::string_view> fields,
                                     ShortArray short_array = ShortArray::DefaultsOnly);

  // The field's value, or nothing when it is missing (or failed); then finish() reports it.
  template <typename Read>
  auto required(size_t field, Read read)
      -> std::optional<typename std::invoke_result_t<Read, const Value&>::value_type> {
    const Value* v = lookup(field);
    if (v == nullptr) {
      note_missing(field);
      return std::nullopt;
    }
    return take(read(*v));
  }

  // The field's value; nothing when it is missing or null (or failed).
  template <typename Read>
  auto optional(size_t field, Read read)
      -> std::optional<typename std::invoke_result_t<Read, const Value&>::value_type> {
    const Value* v = lookup(field);
    if (v == nullptr) {
      if (array_ != nullptr && short_array_ == ShortArray::DefaultsOnly) note_missing(field);
      return std::nullopt;
    }
    if (v->is_null()) return std::nullopt;
    return take(read(*v));
  }

  // The field's value, or `fallback` when it is missing; null is read like any other value.
  template <typename T, typename Read>
  T defaulted(size_t field, T fallback, Read read) {
    const Value* v = lookup(field);
    if (v == nullptr) return fallback;
    auto value = take(read(*v));
    return value ? std::move(*value) : std::move(fallback);
  }

  // The first failure met, or success.
  Expected<void> finish() const;

 private:
  RecordReader(std::string_view expecting, std::span<const std::string_view> fields,
               ShortArray short_array)
      : expecting_(expecting), fields_(fields), short_array_(short_array) {}

  const Value* lookup(size_t field) const;
  void note_missing(size_t field);
  void note_failure(Error error);

  template <typename T>
  std::optional<T> take(Expected<T> result) {
    if (result) return std::move(*result);
    note_failure(std::move(result.error()));
    return std::nullopt;
  }

  std::string_view expecting_;
  std::span<const std::string_view> fields_;
  ShortArray short_array_;
  const Value* record_ = nullptr;
  const Elements* array_ = nullptr;
  std::vector<const Value*> by_field_;  // object form: each field's member value or nullptr
  std::optional<Error> failure_;
  std::optional<Error> missing_;
};

}  // namespace vantorelle::json
