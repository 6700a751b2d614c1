// Writing JSON text: a streaming writer for records and the rendering of value trees.
//
// Compact text has no blank or line break anywhere. Pretty text puts every member and element on
// a line of its own, indented by two spaces per level, with ": " after a key; an empty array or
// object stays "[]" or "{}". Neither form ends with a line break: documents that need one add it.
//
// Strings are written byte for byte except the quotation mark, the backslash and bytes below
// 0x20, which are escaped (\b \t \n \f \r, otherwise \u00 and two lower-case hex digits).
// Floats follow the one float format of the program (see append_number).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/json_value.hpp"

namespace vantorelle::json {

enum class Style { Compact, Pretty };

// Appends JSON text to a caller's buffer. Calls must form a valid document: a key() before every
// value inside an object, values only inside arrays, and ends matching begins. Commas, line
// breaks and indentation are placed by the writer.
class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  Writer& null_value();
  Writer& boolean(bool b);
  Writer& integer(int64_t n);
  Writer& unsigned_integer(uint64_t n);
  Writer& number(double x);
  Writer& string(std::string_view text);
  Writer& value(const Value& v);

 private:
  void before_item();
  void close(char bracket);
  void new_line();

  std::string& out_;
  Style style_;
  int depth_ = 0;
  bool need_comma_ = false;
  bool after_key_ = false;
};

// The one float format: the shortest digits that read back to the same double; plain notation
// when the first significant digit stands at a power of ten from -5 to 15, with ".0" on whole
// numbers (1.0, 100.0, 0.05, 0.00001); otherwise one digit, the rest after a point, "e", a sign
// and the exponent (1e+16, 1.25e-6). Zero is "0.0", negative zero "-0.0"; NaN and the
// infinities are null.
void append_number(std::string& out, double x);
std::string format_number(double x);

// Appends the text as a JSON string, quotation marks included.
void append_string(std::string& out, std::string_view text);

std::string to_compact(const Value& v);
std::string to_pretty(const Value& v);

}  // namespace vantorelle::json
