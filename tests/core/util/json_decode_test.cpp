/*
 * Tests the typed readers over parsed Values: scalar readers that check JSON kind and integer
 * range, read_sequence, read_variant for enum names, and RecordReader for structs read from
 * objects or arrays. Each failure is compared as text that names the value found, the type
 * expected and a line and column in the source. read_point shows the order RecordReader expects:
 * open, then a read of each field by index, then finish, and only after finish succeeds are the
 * required values dereferenced.
 */
#include "util/json_decode.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vantorelle::json {
namespace {

// Returns a default Value on a parse failure so that the test can go on after recording it.
Value parsed(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

// Returns the error text of a result that must fail, or an empty string if it succeeded.
template <typename T>
std::string failure_of(const Expected<T>& result) {
  EXPECT_FALSE(result.has_value());
  return result ? std::string() : result.error().to_string();
}

TEST(JsonDecode, ScalarsCheckKindAndRange) {
  EXPECT_EQ(read_u64(parsed("18446744073709551615")), 18446744073709551615ULL);
  EXPECT_EQ(read_u32(parsed("4294967295")), 4294967295U);
  EXPECT_EQ(read_i32(parsed("-2147483648")), INT32_MIN);
  EXPECT_EQ(read_i64(parsed("9223372036854775807")), INT64_MAX);
  EXPECT_EQ(read_f64(parsed("3")), 3.0);
  EXPECT_EQ(read_string(parsed(R"("x")")), "x");
  EXPECT_EQ(read_bool(parsed("false")), false);

  struct Case {
    std::string message;
    const char* expected;
  };
  // A scalar is placed at the column where it ends: "4294967296" ends at column 10. A container is
  // placed at its start offset: in "  [1]" the bracket is at 2. 1.0 and 2e0 are floats, not
  // integers, and 18446744073709551616 does not fit u64, so the parser made it a float.
  const Case cases[] = {
      {failure_of(read_u32(parsed("4294967296"))),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {failure_of(read_u64(parsed("-1"))),
       "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {failure_of(read_u64(parsed("1.0"))),
       "invalid type: floating point `1.0`, expected u64 at line 1 column 3"},
      {failure_of(read_u64(parsed("2e0"))),
       "invalid type: floating point `2.0`, expected u64 at line 1 column 3"},
      {failure_of(read_u64(parsed("18446744073709551616"))),
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 20"},
      {failure_of(read_u64(parsed(R"( "5")"))),
       "invalid type: string \"5\", expected u64 at line 1 column 4"},
      {failure_of(read_u64(parsed("null"))),
       "invalid type: unit value, expected u64 at line 1 column 4"},
      {failure_of(read_i32(parsed("2147483648"))),
       "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {failure_of(read_i32(parsed("-2147483649"))),
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {failure_of(read_i64(parsed("9223372036854775808"))),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {failure_of(read_bool(parsed("1"))),
       "invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {failure_of(read_string(parsed("  [1]"))),
       "invalid type: sequence, expected a string at line 1 column 2"},
      {failure_of(read_f64(parsed("{}"))), "invalid type: map, expected f64 at line 1 column 0"},
      {failure_of(read_sequence(parsed("[1,-2]"), read_u32)),
       "invalid value: integer `-2`, expected u32 at line 1 column 5"},
      {failure_of(read_sequence(parsed("true"), read_u32)),
       "invalid type: boolean `true`, expected a sequence at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
  EXPECT_EQ(read_sequence(parsed("[1,2]"), read_u32), (std::vector<uint32_t>{1, 2}));
}

// Variant names in index order; read_variant returns the index of the one matched.
constexpr std::array<std::string_view, 3> kShapes = {"circle", "square", "triangle"};

Expected<size_t> read_shape(const Value& v) {
  return read_variant(v, "enum Shape", kShapes);
}

// A variant is either a bare string or an object with one key whose value is null; case matters,
// as "Square" shows.
TEST(JsonDecode, Variants) {
  EXPECT_EQ(read_shape(parsed(R"("square")")), 1U);
  EXPECT_EQ(read_shape(parsed(R"({"triangle":null})")), 2U);
  EXPECT_EQ(failure_of(read_shape(parsed(R"("Square")"))),
            "unknown variant `Square`, expected one of `circle`, `square`, `triangle` at line 1 "
            "column 8");
  EXPECT_EQ(failure_of(read_shape(parsed(R"({"hexagon":null})"))),
            "unknown variant `hexagon`, expected one of `circle`, `square`, `triangle` at line 1 "
            "column 10");
  EXPECT_EQ(failure_of(read_shape(parsed(R"({"circle":1})"))),
            "invalid type: integer `1`, expected unit variant at line 1 column 11");
  EXPECT_EQ(failure_of(read_shape(parsed(R"({"circle":null,"square":null})"))),
            "invalid value: map, expected map with a single key at line 1 column 0");
  EXPECT_EQ(failure_of(read_shape(parsed("1"))),
            "invalid type: integer `1`, expected enum Shape at line 1 column 1");
  // With exactly two names the list reads "`white` or `black`".
  constexpr std::array<std::string_view, 2> kTwo = {"white", "black"};
  EXPECT_EQ(failure_of(read_variant(parsed(R"("red")"), "enum Color", kTwo)),
            "unknown variant `red`, expected `white` or `black` at line 1 column 5");
}

struct Point {
  uint32_t x = 0;
  uint32_t y = 0;
  std::optional<std::string> label;
  bool pinned = false;
  friend bool operator==(const Point&, const Point&) = default;
};

// The index of each name here is passed to required, optional and defaulted, and is the element's
// position when the record comes from an array.
constexpr std::array<std::string_view, 4> kPointFields = {"x", "y", "label", "pinned"};

// DefaultsOnly lets an array leave out only trailing defaulted fields ([1,2,null] passes but [1,2]
// fails); OptionalToo also lets it leave out optional ones.
Expected<Point> read_point(
    const Value& v, RecordReader::ShortArray short_array = RecordReader::ShortArray::DefaultsOnly) {
  auto record = RecordReader::open(v, "struct Point", kPointFields, short_array);
  if (!record) return std::unexpected(record.error());
  // x and y are not checked here; finish reports the first failure, a bad value before a missing
  // field, so *x and *y are read only after it succeeds.
  auto x = record->required(0, read_u32);
  auto y = record->required(1, read_u32);
  Point p;
  // Absent or null gives nullopt, whereas null for pinned is refused.
  p.label = record->optional(2, read_string);
  p.pinned = record->defaulted(3, false, read_bool);
  if (auto done = record->finish(); !done) return std::unexpected(done.error());
  p.x = *x;
  p.y = *y;
  return p;
}

TEST(JsonDecode, RecordsFromObjects) {
  EXPECT_EQ(read_point(parsed(R"({"x":1,"y":2,"label":"a","pinned":true})")),
            (Point{1, 2, "a", true}));
  // Members may come in any order, and unknown keys such as "note" are skipped.
  EXPECT_EQ(read_point(parsed(R"({"pinned":true,"note":[1,{}],"y":2,"x":1})")),
            (Point{1, 2, std::nullopt, true}));
  EXPECT_EQ(read_point(parsed(R"({"x":1,"y":2,"label":null})")),
            (Point{1, 2, std::nullopt, false}));

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"y":2})", "missing field `x` at line 1 column 6"},
      {R"({})", "missing field `x` at line 1 column 1"},
      {R"({"y":"2"})", "invalid type: string \"2\", expected u32 at line 1 column 8"},
      // A failing value is reported before a missing field, the first in the text first.
      {R"({"label":5,"y":-1})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"y":-1,"label":5})", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {R"({"x":1,"y":2,"pinned":null})",
       "invalid type: unit value, expected a boolean at line 1 column 26"},
      {R"("point")", "invalid type: string \"point\", expected struct Point at line 1 column 7"},
      {R"({"x":1,"x":2})", "duplicate field `x` at line 1 column 10"},
  };
  // A duplicate key is already refused by parse, so its error text is compared instead.
  for (const auto& c : cases) {
    auto v = parse(c.text);
    std::string message = v ? failure_of(read_point(*v)) : v.error().to_string();
    EXPECT_EQ(message, c.message) << c.text;
  }
}

TEST(JsonDecode, RecordsFromArrays) {
  EXPECT_EQ(read_point(parsed(R"([1,2,"a",true])")), (Point{1, 2, "a", true}));
  EXPECT_EQ(read_point(parsed(R"([1,2,null])")), (Point{1, 2, std::nullopt, false}));
  EXPECT_EQ(failure_of(read_point(parsed("[1]"))),
            "invalid length 1, expected struct Point with 4 elements at line 1 column 2");
  EXPECT_EQ(failure_of(read_point(parsed("[1,2]"))),
            "invalid length 2, expected struct Point with 4 elements at line 1 column 4");
  EXPECT_EQ(read_point(parsed("[1,2]"), RecordReader::ShortArray::OptionalToo),
            (Point{1, 2, std::nullopt, false}));
  EXPECT_EQ(failure_of(read_point(parsed(R"([1,2,"a",true,0])"))),
            "invalid length 5, expected 4 elements in sequence at line 1 column 15");
  // The bad first element is reported before the short length.
  EXPECT_EQ(failure_of(read_point(parsed(R"(["1"])"))),
            "invalid type: string \"1\", expected u32 at line 1 column 4");
}

}  // namespace
}  // namespace vantorelle::json
