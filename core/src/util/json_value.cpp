/*
 * Builds and queries the value tree: factories wrap each kind in the Data variant, whose index
 * order matches Kind, and accessors read through std::get_if, giving nothing on another kind.
 * Mutators do nothing to a value of the wrong kind.
 */
#include "util/json_value.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace vantorelle::json {

std::string Error::to_string() const {
  if (!position.known()) return message;
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

Value Value::boolean(bool b) {
  return Value(Data(b));
}

Value Value::integer(int64_t n) {
  // integer(5) and unsigned_integer(5) both hold uint64_t 5, keeping int64_t for negatives only.
  if (n >= 0) return unsigned_integer(static_cast<uint64_t>(n));
  return Value(Data(n));
}

Value Value::unsigned_integer(uint64_t n) {
  return Value(Data(n));
}
Value Value::number(double x) {
  return Value(Data(x));
}
Value Value::string(std::string text) {
  return Value(Data(std::move(text)));
}
Value Value::array() {
  return array(Elements{});
}

Value Value::object() {
  return object(Members{});
}

Value Value::array(Elements items) {
  return Value(Data(std::move(items)));
}
Value Value::object(Members members) {
  return Value(Data(std::move(members)));
}

std::optional<bool> Value::as_bool() const {
  if (auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<uint64_t> Value::as_u64() const {
  if (auto* n = std::get_if<uint64_t>(&data_)) return *n;
  return std::nullopt;
}

std::optional<int64_t> Value::as_i64() const {
  if (auto* n = std::get_if<int64_t>(&data_)) return *n;
  if (auto* n = std::get_if<uint64_t>(&data_)) {
    // Unsigned values above INT64_MAX, such as 2^63, give nothing.
    if (*n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(*n);
    }
  }
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  if (auto* x = std::get_if<double>(&data_)) return *x;
  // Integers beyond 2^53 round: 2^53 + 1 becomes 2^53.
  if (auto* n = std::get_if<int64_t>(&data_)) return static_cast<double>(*n);
  if (auto* n = std::get_if<uint64_t>(&data_)) return static_cast<double>(*n);
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const Members* members = as_object();
  if (members == nullptr) return nullptr;
  // Linear scan returning the first match; insert() does not refuse repeated keys.
  for (const Member& m : *members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

void Value::push_back(Value item) {
  // On a non-array the item is dropped.
  if (Elements* items = as_array()) items->push_back(std::move(item));
}

void Value::insert(std::string key, Value value) {
  if (Members* members = as_object()) {
    // key_end stays unknown for members added in code.
    members->push_back(Member{std::move(key), std::move(value), {}});
  }
}

void Value::insert_sorted(std::string key, Value value) {
  Members* members = as_object();
  if (members == nullptr) return;
  // Binary search over the keys, so members must already be in ascending order; with "a" and "c",
  // a new "b" goes between them and another "a" replaces the value.
  auto at = std::lower_bound(members->begin(), members->end(), key,
                             [](const Member& m, const std::string& k) { return m.key < k; });
  if (at != members->end() && at->key == key) {
    at->value = std::move(value);
  } else {
    members->insert(at, Member{std::move(key), std::move(value), {}});
  }
}

}  // namespace vantorelle::json
