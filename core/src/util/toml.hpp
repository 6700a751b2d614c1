// TOML 1.1.0 reader: a document tree with the byte range of every key and value.
//
// Integers are kept as sign and 64-bit magnitude, so every value from -2^63 up to 2^64-1 reads.
// Keys of a table stay in document order; callers that need another order sort them.
// Failures carry a message and, where known, the byte range they concern or the key path;
// render_error() turns one into the text users see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantorelle::toml {

// Byte range [begin, end) in the document text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct Integer {
  bool negative = false;  // never set together with magnitude 0
  uint64_t magnitude = 0;
  // Decimal text, "-" first when negative.
  std::string to_string() const;
  friend bool operator==(const Integer&, const Integer&) = default;
};

struct Datetime {
  enum class Kind { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };
  Kind kind = Kind::LocalDate;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  uint32_t nanosecond = 0;
  int fraction_digits = 0;  // digits kept after the decimal point (at most 9; finer ones dropped)
  bool offset_z = false;    // "Z" (or "z") rather than a numeric offset
  int offset_minutes = 0;   // numeric offset, east of UTC
  std::string text;         // as written in the document
  // RFC 3339 text: "T" between date and time, seconds always written, the fraction with
  // fraction_digits digits, "Z" or a numeric offset "+HH:MM" ("-00:00" shows as "+00:00").
  std::string to_string() const;
  friend bool operator==(const Datetime&, const Datetime&) = default;
};

struct Value;
struct Entry;

struct Array {
  std::vector<Value> items;
};

struct Table {
  std::vector<Entry> entries;  // document order
  // Entry named `key`, or nullptr.
  const Entry* find(std::string_view key) const;
};

struct Value {
  using Data = std::variant<bool, Integer, double, std::string, Datetime, Array, Table>;
  Data data;
  // Where the value stands: the literal; for an inline table or array its brackets; for a table
  // opened by a [header] or [[header]] the header; for an array of [[header]] tables, from its
  // first header to its last. Absent for the root table and for tables that exist only through
  // dotted keys or as parents of a header.
  std::optional<Span> span;

  bool is_table() const { return std::holds_alternative<Table>(data); }
  const Table* as_table() const { return std::get_if<Table>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
};

struct Entry {
  std::string key;
  Span key_span;  // the key as written where it was defined (the last part of a dotted key)
  Value value;
};

struct ParseError {
  std::string message;
  std::optional<Span> span;
  std::vector<std::string> path;  // keys leading to the fault, when no span is known
  // What the failure is, as its heading names it; empty: "TOML parse error".
  std::string heading{};
};

// Parses a whole document; the root is a table whose value has no span.
std::expected<Value, ParseError> parse(std::string_view text);

// The text of a failure: with a span, the five-line form
//   TOML parse error at line L, column C
//   <gutter>|
//   L | <the line>
//   <gutter>|<C blanks>^^^
//   <message>
// with columns counted in characters; without one, the message and "in `a.b`" when a path is
// known. Every line ends with a newline.
std::string render_error(std::string_view text, const ParseError& error);

}  // namespace vantorelle::toml
