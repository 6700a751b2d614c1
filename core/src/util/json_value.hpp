// JSON values: the tree the reader produces and the writer accepts.
//
// Numbers keep their kind: an integer read without fraction or exponent is unsigned when it is
// not negative and signed (always below zero) otherwise; every other number is a float. Objects
// keep their members in the order given; insert_sorted keeps them in ascending byte order of the
// keys instead, for trees that must not depend on any input order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantorelle::json {

// A place in a document text: the line (from 1) and the number of bytes read on it. Line 0 means
// the place is unknown (a value built in code).
struct Position {
  uint32_t line = 0;
  uint32_t column = 0;
  bool known() const { return line != 0; }
  friend bool operator==(const Position&, const Position&) = default;
  friend auto operator<=>(const Position&, const Position&) = default;
};

// A failure of reading or decoding, shown as its message and, when the place is known,
// " at line {} column {}".
struct Error {
  std::string message;
  Position position;
  std::string to_string() const;
  friend bool operator==(const Error&, const Error&) = default;
};

struct Member;
class Value;
using Elements = std::vector<Value>;  // of an array
using Members = std::vector<Member>;  // of an object

class Value {
 public:
  enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

  Value() = default;  // null
  static Value boolean(bool b);
  // A value of zero or more is stored as unsigned, so equal numbers compare equal.
  static Value integer(int64_t n);
  static Value unsigned_integer(uint64_t n);
  static Value number(double x);
  static Value string(std::string text);
  // Overloads rather than default arguments: a default `{}` would need Member complete here.
  static Value array();
  static Value array(Elements items);
  static Value object();
  static Value object(Members members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  std::optional<bool> as_bool() const;
  // The unsigned integer; nothing for every other kind.
  std::optional<uint64_t> as_u64() const;
  // An integer that fits a signed 64-bit value; nothing for every other kind.
  std::optional<int64_t> as_i64() const;
  // Any number, integers converted to the nearest double.
  std::optional<double> as_f64() const;
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Elements* as_array() const { return std::get_if<Elements>(&data_); }
  Elements* as_array() { return std::get_if<Elements>(&data_); }
  const Members* as_object() const { return std::get_if<Members>(&data_); }
  Members* as_object() { return std::get_if<Members>(&data_); }

  // The member of an object named `key`, or nullptr (also for other kinds).
  const Value* find(std::string_view key) const;
  // Appends to an array.
  void push_back(Value item);
  // Appends a member to an object.
  void insert(std::string key, Value value);
  // Places a member at its place in ascending byte order of the keys, replacing a member of the
  // same name; meant for objects built only this way.
  void insert_sorted(std::string key, Value value);

  // Where the reader found the value: the place just before its first character and the place
  // after its last one. Unknown for values built in code.
  Position start() const { return start_; }
  Position end() const { return end_; }
  void set_span(Position start, Position end) {
    start_ = start;
    end_ = end;
  }

  // Equal kind and content; places are not compared.
  friend bool operator==(const Value& a, const Value& b);

 private:
  using Data =
      std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Elements, Members>;
  explicit Value(Data data);

  Data data_;
  Position start_;
  Position end_;
};

struct Member {
  std::string key;
  Value value;
  Position key_end;  // the place after the key's closing quotation mark
  friend bool operator==(const Member& a, const Member& b) {
    return a.key == b.key && a.value == b.value;
  }
};

// Defined once Member is complete: both need the whole variant, vector of Member included.
inline Value::Value(Data data) : data_(std::move(data)) {}
inline bool operator==(const Value& a, const Value& b) {
  return a.data_ == b.data_;
}

}  // namespace vantorelle::json
