// Small pieces shared by the readers of the event kinds.
#pragma once

#include <span>
#include <string_view>

#include "util/json.hpp"

namespace vantorelle::event_fields {

// A record of type T read from `v` (an object, or an array of its fields): `fill` takes each
// field from the reader into the record; then the first failure or missing field is the result.
template <typename T, typename Fill>
json::Expected<T> read_record(const json::Value& v, std::string_view expecting,
                              std::span<const std::string_view> fields, Fill fill) {
  auto record = json::RecordReader::open(v, expecting, fields);
  if (!record) return std::unexpected(record.error());
  T value{};
  fill(*record, value);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  return value;
}

// A JSON array whose elements are each read by `Read`.
template <auto Read>
auto read_list(const json::Value& v) {
  return json::read_sequence(v, Read);
}

}  // namespace vantorelle::event_fields
