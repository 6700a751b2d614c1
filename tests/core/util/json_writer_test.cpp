/*
 * Checks the JSON output helpers: format_number's text for doubles and where it switches between
 * plain and exponent notation, append_string's escaping, and the two ways of building a document.
 * Value trees are serialised by to_compact or to_pretty, while Writer appends tokens straight into
 * a caller-owned string through chained calls. Fixed tables pin exact text. Seeded random bit
 * patterns check that every finite double reads back to identical bits. A final test hands a
 * written document to an external python3 process, which rereads every number and string and
 * compares them with reference copies.
 */
#include "util/json_writer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace vantorelle::json {
namespace {

// The table marks the notation boundaries. 0.00001 stays plain while 1e-6 takes an exponent, and
// 1e15 and 9999999999999998.0 stay plain while 1e16 becomes "1e+16". Exponents have no leading
// zeros, plain numbers keep a ".0", and NaN and both infinities become null.
TEST(JsonFloat, FormatTable) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {0.05, "0.05"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.25e-6, "1.25e-6"},
      {1.5e-7, "1.5e-7"},
      {1e16, "1e+16"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1.2345e-5, "0.000012345"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e21, "1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {-1e-7, "-1e-7"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // Streaming c.value into the failure message shows which input produced the wrong text.
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;
}

// Any double reads back from its text, and the notation follows the size of the value.
TEST(JsonFloat, RandomBitPatternsRoundTrip) {
  // A fixed seed makes any failing bit pattern recur on every run.
  std::mt19937_64 gen(7);
  for (int i = 0; i < 200000; ++i) {
    // Casting all 64 random bits reaches subnormals, huge exponents, NaNs and infinities, not just
    // values near 1.
    auto x = std::bit_cast<double>(gen());
    std::string text = format_number(x);
    // Non-finite values have no JSON number, so only their null text is checked and the round trip
    // is skipped.
    if (!std::isfinite(x)) {
      EXPECT_EQ(text, "null");
      continue;
    }
    double back = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    // The end pointer must reach the end of the text, so trailing characters after a valid number
    // also fail.
    ASSERT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << text;
    // Bits are compared rather than values, so writing -0.0 as "0.0" would fail here even though
    // the two compare equal.
    ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << text;
    // The plain range is [1e-5, 1e16): for example 0.00001 gives "0.00001" but 1e16 gives "1e+16".
    bool plain = std::fabs(x) >= 1e-5 && std::fabs(x) < 1e16;
    ASSERT_EQ(text.find('e') == std::string::npos, plain) << text;
    if (plain) {
      // A plain number must still show a decimal point, e.g. "100.0" and not "100", so that
      // readers see a float.
      ASSERT_NE(text.find('.'), std::string::npos) << text;
    }
  }
}

TEST(JsonString, Escapes) {
  constexpr char kText[] = "q\" b\\ \b\f\n\r\t \x01\x1f\x7f / \xc3\xa9 \x00!";
  std::string out;
  append_string(out, std::string(kText, sizeof kText - 1));
  EXPECT_EQ(out,
            std::string("\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f / \xc3\xa9 \\u0000!\""));
}

// Strings are scanned eight bytes at a time: an escaped byte is found wherever it falls in or
// across those words, beside the bytes nearest the escaped ones that are written as they are.
TEST(JsonString, FindsEveryEscapedByteWhereverItFalls) {
  // special and escaped are parallel arrays: index k pairs a byte with its expected escape.
  const std::string special[] = {"\"", "\\", std::string(1, '\0'), "\x01", "\x1f"};
  const std::string escaped[] = {"\\\"", "\\\\", "\\u0000", "\\u0001", "\\u001f"};
  int checked = 0;
  // Lengths 1 to 20 cover strings shorter than one eight-byte word, exactly one, spanning two, and
  // ending partway through a third.
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (std::size_t k = 0; k < std::size(special); ++k) {
        // Plain bytes next to the ranges looked for: space, '!', '#', '[', ']', DEL and 0xff.
        std::string text;
        std::string expected = "\"";
        for (std::size_t i = 0; i < length; ++i) {
          // The seven plain bytes cycle with i % 7, so an escaped byte meets different neighbours
          // at different positions.
          const std::string plain(1, " !#[]\x7f\xff"[i % 7]);
          text += i == at ? special[k] : plain;
          expected += i == at ? escaped[k] : plain;
        }
        expected += "\"";
        std::string out;
        append_string(out, text);
        EXPECT_EQ(out, expected) << "length " << length << ", at " << at << ", special " << k;
        ++checked;
      }
    }
  }
  // Every length 1..20 contributes one case per position, giving 210 positions; times 5 special
  // bytes that is 1050. This guards against loops that silently run fewer times.
  EXPECT_EQ(checked, 1050);
  std::string out;
  // A string longer than one word with nothing to escape must come out byte for byte.
  append_string(out, "a plain string longer than one word");
  EXPECT_EQ(out, "\"a plain string longer than one word\"");
}

// Builds one object holding each value kind: the largest uint64, a default-constructed Value
// written as null, both empty containers and a nested array. Both expected texts list keys in
// insertion order.
Value sample_tree() {
  Value v = Value::object();
  v.insert("name", Value::string("sf"));
  v.insert("n", Value::integer(-3));
  v.insert("big", Value::unsigned_integer(18446744073709551615ULL));
  v.insert("x", Value::number(0.5));
  v.insert("ok", Value::boolean(true));
  v.insert("none", Value());
  v.insert("empty_list", Value::array());
  v.insert("empty_map", Value::object());
  Value list = Value::array();
  list.push_back(Value::integer(1));
  Value inner = Value::object();
  inner.insert("k", Value::string("v"));
  list.push_back(std::move(inner));
  v.insert("list", std::move(list));
  return v;
}

TEST(JsonWriter, CompactTree) {
  EXPECT_EQ(to_compact(sample_tree()),
            R"({"name":"sf","n":-3,"big":18446744073709551615,"x":0.5,"ok":true,"none":null,)"
            R"("empty_list":[],"empty_map":{},"list":[1,{"k":"v"}]})");
}

// Pretty output indents two spaces per level and puts ": " after keys. Empty containers stay as []
// and {}, there is no trailing line break, and a top-level scalar is just its text.
TEST(JsonWriter, PrettyTree) {
  EXPECT_EQ(to_pretty(sample_tree()),
            "{\n"
            "  \"name\": \"sf\",\n"
            "  \"n\": -3,\n"
            "  \"big\": 18446744073709551615,\n"
            "  \"x\": 0.5,\n"
            "  \"ok\": true,\n"
            "  \"none\": null,\n"
            "  \"empty_list\": [],\n"
            "  \"empty_map\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": \"v\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(to_pretty(Value::array()), "[]");
  EXPECT_EQ(to_pretty(Value::number(2.0)), "2.0");
}

TEST(JsonWriter, StreamingRecord) {
  std::string out;
  // Writer appends to out as calls are made. Inside an object each value follows a key() call, and
  // the separating commas and colons come from the writer itself.
  Writer w(out);
  w.begin_object().key("seq").unsigned_integer(0).key("wall_ms").integer(-5);
  w.key("eval").begin_object().end_object();
  w.key("pv").begin_array().string("e2e4").string("e7e5").end_array();
  w.key("score").number(1.0).end_object();
  EXPECT_EQ(out, R"({"seq":0,"wall_ms":-5,"eval":{},"pv":["e2e4","e7e5"],"score":1.0})");
}

// Keys are ordered by byte value. "Z" (0x5a) precedes lowercase, and "max-crashes" precedes
// "maxmoves" because '-' is below 'm'. The key made of bytes above 0x7f sorts last. Inserting
// "maxmoves" again replaces its value in place, with no second entry.
TEST(JsonValue, InsertSortedKeepsByteOrder) {
  Value v = Value::object();
  for (const char* key : {"pairings-file", "maxmoves", "max-crashes", "pairing-system", "Z", "é"}) {
    v.insert_sorted(key, Value::integer(1));
  }
  v.insert_sorted("maxmoves", Value::integer(2));
  EXPECT_EQ(to_compact(v),
            "{\"Z\":1,\"max-crashes\":1,\"maxmoves\":2,\"pairing-system\":1,\"pairings-file\":1,"
            "\"\xc3\xa9\":1}");
}

// Python's json module is an outside judge of both the float format and the escaping: every
// number must read back to the same bits and every string to the same bytes.
TEST(JsonWriter, PythonReadsWhatWeWrite) {
  std::mt19937_64 gen(11);
  std::string doc;
  Writer w(doc);
  w.begin_object().key("numbers").begin_array();
  std::vector<uint64_t> bits;
  // Boundary values go first so they are checked on every run; random finite doubles then fill the
  // list to 2000.
  const double fixed[] = {1.0,  100.0,  0.05,    0.00001, 1e-6, 1.25e-6,           1e16,
                          -0.0, 5e-324, DBL_MAX, 0.1,     1e15, 9999999999999998.0};
  for (double x : fixed) bits.push_back(std::bit_cast<uint64_t>(x));
  while (bits.size() < 2000) {
    auto x = std::bit_cast<double>(gen());
    // Non-finite doubles would be written as null, which Python cannot compare with bits, so they
    // are skipped.
    if (std::isfinite(x)) bits.push_back(std::bit_cast<uint64_t>(x));
  }
  for (uint64_t b : bits) w.number(std::bit_cast<double>(b));
  w.end_array().key("bits").begin_array();
  // The same bits are also written as unsigned integers, which Python reads exactly, to serve as
  // the reference for each number.
  for (uint64_t b : bits) w.unsigned_integer(b);
  w.end_array().key("strings").begin_array();
  std::vector<std::string> strings;
  // Each string is one byte from 0 to 127 followed by 'x', so every control byte and ASCII
  // character passes through the escaping.
  for (int c = 0; c < 128; ++c) strings.push_back(std::string(1, static_cast<char>(c)) + "x");
  strings.push_back("caf\xc3\xa9 \xf0\x9f\x98\x80 \"quoted\" back\\slash");
  for (const auto& s : strings) w.string(s);
  w.end_array().key("hex").begin_array();
  for (const auto& s : strings) {
    std::string hex;
    // Lowercase two-digit hex matches Python's bytes.hex(). Hex text needs no escaping, so it
    // serves as the reference for each string.
    for (unsigned char c : s) hex += fmt::format("{:02x}", c);
    w.string(hex);
  }
  w.end_array().end_object();

  // The process id in the directory name keeps concurrent test processes from sharing files.
  auto dir = std::filesystem::temp_directory_path() / fmt::format("json-writer-{}", getpid());
  std::filesystem::create_directories(dir);
  // The temporary stream is flushed and closed at the end of the statement, before python3 reads
  // the file.
  std::ofstream(dir / "doc.json") << doc;
  // The script requires every number to be a Python float, so integer-looking text such as "1"
  // would fail. It compares each float's little-endian bytes with its uint64 and each string's
  // UTF-8 hex with its reference. Because zip stops at the shorter list, it also checks the
  // lengths.
  std::ofstream(dir / "check.py") << R"(import json, struct, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
for x, b in zip(d["numbers"], d["bits"]):
    assert isinstance(x, float), x
    assert struct.pack("<d", x) == struct.pack("<Q", b), (x, b)
for s, h in zip(d["strings"], d["hex"]):
    assert s.encode("utf-8").hex() == h, (s, h)
assert len(d["numbers"]) == len(d["bits"]) and len(d["strings"]) == len(d["hex"])
print("ok")
)";
  // The paths are single-quoted for the shell, and 2>&1 puts a Python traceback into output so it
  // is shown when the test fails.
  std::string command = fmt::format("python3 '{}' '{}' 2>&1", (dir / "check.py").string(),
                                    (dir / "doc.json").string());
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
  // pclose returns the command's exit status, which is nonzero if python3 is absent or an
  // assertion fails.
  int status = pclose(p);
  // The directory is removed before the expectations run, so a failed check still leaves no files
  // behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace vantorelle::json
