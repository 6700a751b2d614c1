/*
 * Decodes json Value trees into typed scalars, enum variants and records, and reports each failure
 * as an Error with a read_messages text and a position. A scalar of the wrong kind fails as an
 * invalid type; a number of the right kind but out of range fails as an invalid value.
 * RecordReader is opened over an array or an object and then looked up field by field. It keeps
 * the first missing field and the earliest failure, and finish reports the failure ahead of the
 * missing field.
 */
#include "util/json_decode.hpp"

#include <fmt/format.h>

#include <limits>

#include "util/read_messages.hpp"

namespace vantorelle::json {
namespace {

// Where a failure about a value is reported: after a scalar, before an array or object.
Position failure_place(const Value& v) {
  bool container = v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Object;
  return container ? v.start() : v.end();
}

// The place just before the closing bracket of an array or object.
Position before_close(const Value& v) {
  Position p = v.end();
  // The end position lies just past the closing bracket, so one column back points at the bracket
  // itself. Column 0 is left unchanged.
  if (p.column > 0) --p.column;
  return p;
}

template <typename Narrow>
Expected<Narrow> read_unsigned(const Value& v, std::string_view expecting) {
  // Example: 5000000000 read as u32 exceeds 4294967295 and fails as an invalid value.
  if (auto n = v.as_u64()) {
    if (*n > std::numeric_limits<Narrow>::max())
      return std::unexpected(invalid_value(v, expecting));
    return static_cast<Narrow>(*n);
  }
  // An Int that as_u64 cannot give is reported as an invalid value; any other kind without an
  // unsigned value is an invalid type.
  if (v.kind() == Value::Kind::Int) return std::unexpected(invalid_value(v, expecting));
  return std::unexpected(invalid_type(v, expecting));
}

template <typename Narrow>
Expected<Narrow> read_signed(const Value& v, std::string_view expecting) {
  // Only the two integer kinds are read. An integer that as_i64 cannot give, or that falls outside
  // Narrow, is an invalid value; for example 3000000000 read as i32.
  if (v.kind() != Value::Kind::Int && v.kind() != Value::Kind::UInt) {
    return std::unexpected(invalid_type(v, expecting));
  }
  auto n = v.as_i64();
  if (!n || *n < std::numeric_limits<Narrow>::min() || *n > std::numeric_limits<Narrow>::max()) {
    return std::unexpected(invalid_value(v, expecting));
  }
  return static_cast<Narrow>(*n);
}

}  // namespace

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "unit value";
    case Value::Kind::Bool:
      return read_messages::boolean_description(*v.as_bool());
    case Value::Kind::Int:
      return read_messages::integer_description(std::to_string(*v.as_i64()));
    case Value::Kind::UInt:
      return read_messages::integer_description(std::to_string(*v.as_u64()));
    case Value::Kind::Float:
      return read_messages::float_description(*v.as_f64());
    case Value::Kind::String:
      return read_messages::string_description(*v.as_string());
    case Value::Kind::Array:
      return std::string(read_messages::sequence_description());
    case Value::Kind::Object:
      return std::string(read_messages::map_description());
  }
  // Reached only for a kind outside the enumeration.
  return {};
}

Error invalid_type(const Value& v, std::string_view expecting) {
  return Error{read_messages::invalid_type(describe(v), expecting), failure_place(v)};
}

Error invalid_value(const Value& v, std::string_view expecting) {
  return Error{read_messages::invalid_value(describe(v), expecting), failure_place(v)};
}

Expected<bool> read_bool(const Value& v) {
  if (auto b = v.as_bool()) return *b;
  return std::unexpected(invalid_type(v, "a boolean"));
}

Expected<uint64_t> read_u64(const Value& v) {
  return read_unsigned<uint64_t>(v, "u64");
}
Expected<uint32_t> read_u32(const Value& v) {
  return read_unsigned<uint32_t>(v, "u32");
}
Expected<int64_t> read_i64(const Value& v) {
  return read_signed<int64_t>(v, "i64");
}
Expected<int32_t> read_i32(const Value& v) {
  return read_signed<int32_t>(v, "i32");
}

Expected<double> read_f64(const Value& v) {
  if (auto x = v.as_f64()) return *x;
  return std::unexpected(invalid_type(v, "f64"));
}

Expected<std::string> read_string(const Value& v) {
  if (const std::string* s = v.as_string()) return *s;
  return std::unexpected(invalid_type(v, "a string"));
}

Expected<size_t> read_variant(const Value& v, std::string_view expecting,
                              std::span<const std::string_view> names) {
  auto by_name = [&](std::string_view name, Position at) -> Expected<size_t> {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return std::unexpected(Error{read_messages::unknown_variant(name, names), at});
  };
  // A bare string names the variant, and an unknown name is reported at the end of that string.
  if (const std::string* name = v.as_string()) return by_name(*name, v.end());
  if (const Members* members = v.as_object()) {
    // The object form must have exactly one key, as in {"Name": null}. Its value must be null
    // because only unit variants are read here.
    if (members->size() != 1) {
      return std::unexpected(invalid_value(v, "map with a single key"));
    }
    const Member& only = members->front();
    auto index = by_name(only.key, only.key_end);
    // The name is checked first, so an unknown key is reported even when its value is not null.
    if (index && !only.value.is_null()) {
      return std::unexpected(invalid_type(only.value, "unit variant"));
    }
    return index;
  }
  return std::unexpected(invalid_type(v, expecting));
}

Expected<RecordReader> RecordReader::open(const Value& v, std::string_view expecting,
                                          std::span<const std::string_view> fields,
                                          ShortArray short_array) {
  RecordReader reader(expecting, fields, short_array);
  // record_ is kept so note_missing can report at the record's closing bracket.
  reader.record_ = &v;
  if (const Elements* items = v.as_array()) {
    // An array may be shorter than the field list, with its absent trailing fields noted later,
    // but not longer. Example: 4 elements for 3 fields fail at the closing bracket.
    if (items->size() > fields.size()) {
      return std::unexpected(
          Error{read_messages::invalid_length(
                    items->size(), fmt::format("{} elements in sequence", fields.size())),
                before_close(v)});
    }
    reader.array_ = items;
    return reader;
  }
  const Members* members = v.as_object();
  if (members == nullptr) return std::unexpected(invalid_type(v, expecting));
  reader.by_field_.assign(fields.size(), nullptr);
  // Keys that match no field are ignored. With a duplicate key the later member wins, because each
  // match overwrites the slot.
  for (const Member& m : *members) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == m.key) {
        reader.by_field_[i] = &m.value;
        break;
      }
    }
  }
  return reader;
}

const Value* RecordReader::lookup(size_t field) const {
  // Array fields are positional: a field past the last element reads as absent, not as an error.
  if (array_ != nullptr) return field < array_->size() ? &(*array_)[field] : nullptr;
  return by_field_[field];
}

void RecordReader::note_missing(size_t field) {
  // Only the first field reported missing is kept. For an array, the field's index is passed as
  // the length found.
  if (missing_) return;
  std::string message =
      array_ != nullptr ? read_messages::invalid_length(field, read_messages::struct_with_elements(
                                                                   expecting_, fields_.size()))
                        : read_messages::missing_field(fields_[field]);
  missing_ = Error{std::move(message), before_close(*record_)};
}

void RecordReader::note_failure(Error error) {
  // The failure with the earliest position wins, whatever order the fields were read in.
  if (!failure_ || error.position < failure_->position) failure_ = std::move(error);
}

Expected<void> RecordReader::finish() const {
  // A failed field takes precedence over a missing one, even when the missing one comes earlier in
  // the text.
  if (failure_) return std::unexpected(*failure_);
  if (missing_) return std::unexpected(*missing_);
  return {};
}

}  // namespace vantorelle::json
