/*
 * Tests parse and Value. Numbers keep their kind (UInt, Int or Float), strings decode escapes and
 * UTF-8, and to_compact writes a parsed tree back to the same text. Duplicate keys and malformed
 * input are refused with a line and column, nesting is capped at 128 levels, and every value
 * records where it starts and ends.
 */
#include "util/json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "util/json_writer.hpp"

namespace vantorelle::json {
namespace {

Value parsed_value(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << v.error().to_string();
  return v ? *v : Value();
}

std::string failure(std::string_view text) {
  auto v = parse(text);
  EXPECT_FALSE(v.has_value()) << text;
  return v ? std::string() : v.error().to_string();
}

TEST(JsonReader, IntegersStayApartFromFloats) {
  struct Case {
    const char* text;
    Value::Kind kind;
  };
  // A non-negative integer that fits u64 is UInt and a negative one that fits i64 is Int; a
  // fraction, an exponent, -0 or an integer too large gives Float, which keeps the sign of -0.
  const Case cases[] = {
      {"5", Value::Kind::UInt},
      {"0", Value::Kind::UInt},
      {"-5", Value::Kind::Int},
      {"5.0", Value::Kind::Float},
      {"5e0", Value::Kind::Float},
      {"-0", Value::Kind::Float},
      {"18446744073709551615", Value::Kind::UInt},
      {"18446744073709551616", Value::Kind::Float},
      {"-9223372036854775808", Value::Kind::Int},
      {"-9223372036854775809", Value::Kind::Float},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed_value(c.text).kind(), c.kind) << c.text;
  EXPECT_EQ(parsed_value("18446744073709551615").as_u64(), 18446744073709551615ULL);
  EXPECT_EQ(parsed_value("-9223372036854775808").as_i64(), INT64_MIN);
  EXPECT_TRUE(std::signbit(*parsed_value("-0").as_f64()));
  // Underflow quietly becomes 0, while the overflow in 1e400 is an error.
  EXPECT_EQ(parsed_value("1e-400").as_f64(), 0.0);
  EXPECT_EQ(parsed_value("2.5E+3").as_f64(), 2500.0);
}

TEST(JsonReader, StringsDecodeEscapesAndUnicode) {
  EXPECT_EQ(*parsed_value(R"("a\"b\\c\/d\b\f\n\r\t")").as_string(), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ(*parsed_value(R"("\u00e9\u20AC\ud83d\ude00\u0000")").as_string(),
            std::string("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0", 10));
  EXPECT_EQ(*parsed_value("\"caf\xc3\xa9\"").as_string(), "caf\xc3\xa9");
}

TEST(JsonReader, TreeRoundTripsThroughTheWriter) {
  const char* text =
      R"({"seq":3,"t_ms":0,"wall_ms":-12,"type":"move_played","eval":{"score_cp":-35,"pv":"e2e4"},)"
      R"("list":[1,2.5,null,true,false,"x",[],{}],"big":18446744073709551615,"f":1e-7})";
  Value v = parsed_value(text);
  // The compact text equals the input exactly, so member order and number forms such as 1e-7 and
  // the largest u64 are kept.
  EXPECT_EQ(to_compact(v), text);
  EXPECT_EQ(parsed_value(to_pretty(v)), v);
  // Whitespace, CR and LF included, is ignored between tokens.
  EXPECT_EQ(parsed_value(" \t\r\n{\"a\" : [ 1 , 2 ] }\r\n"), parsed_value(R"({"a":[1,2]})"));
}

TEST(JsonReader, RepeatedKeysAreRefused) {
  EXPECT_EQ(failure(R"({"a":1,"a":2})"), "duplicate field `a` at line 1 column 10");
  EXPECT_EQ(failure("{\n  \"ply\": 1,\n  \"ply\": 1\n}"),
            "duplicate field `ply` at line 3 column 7");
  EXPECT_EQ(failure(R"({"o":{"k":1,"k":null}})"), "duplicate field `k` at line 1 column 15");
  // The same key in different objects is fine; a large object is checked as well.
  parsed_value(R"({"k":{"k":1},"j":{"k":2}})");
  std::string large = "{";
  for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i) + "\":{\"k0\":0},";
  EXPECT_EQ(parse(large + "\"z\":0}").has_value(), true);
  // The repeated key "k39" takes 5 characters after the prefix, the two quotes and k39, so its
  // column is large.size() + 5.
  EXPECT_EQ(failure(large + "\"k39\":0}"),
            "duplicate field `k39` at line 1 column " + std::to_string(large.size() + 5));
}

TEST(JsonReader, MalformedInputNamesThePlace) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n  ", "EOF while parsing a value at line 2 column 2"},
      {"x", "expected value at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("a\x")", "invalid escape at line 1 column 4"},
      {R"("\u12g4")", "invalid escape at line 1 column 6"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"{\"a\":1,\n\"b\":}", "expected value at line 2 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text;
}

TEST(JsonReader, DeepNestingIsRefusedNotFollowed) {
  // 128 levels are accepted; the 129th '[' is refused at column 129.
  EXPECT_TRUE(parse(std::string(128, '[') + std::string(128, ']')).has_value());
  EXPECT_EQ(failure(std::string(129, '[') + std::string(129, ']')),
            "recursion limit exceeded at line 1 column 129");
  // The same column for 100000 brackets shows that parsing stops at the limit instead of reading
  // on.
  EXPECT_EQ(failure(std::string(100000, '[')), "recursion limit exceeded at line 1 column 129");
}

TEST(JsonReader, ValuesKnowWhereTheyStand) {
  // Positions count lines from 1 and columns from 0 at the first character. The list's '[' is at
  // column 6, its end at 15, one past ']'; "xy" ends at 14, one past its closing quote.
  Value v = parsed_value("{\"a\": [1, \"xy\"],\n \"b\": {}}");
  const Value& list = *v.find("a");
  EXPECT_EQ(list.start(), (Position{1, 6}));
  EXPECT_EQ(list.end(), (Position{1, 15}));
  EXPECT_EQ((*list.as_array())[1].end(), (Position{1, 14}));
  EXPECT_EQ(v.find("b")->start(), (Position{2, 6}));
  EXPECT_EQ((*v.as_object())[1].key_end, (Position{2, 4}));
}

}  // namespace
}  // namespace vantorelle::json
