// The writer's forms of strings, keys and floats, each read back by the TOML reader.
#include "util/toml_write.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "util/toml.hpp"

namespace vantorelle::toml {
namespace {

// Pairs an input text with the exact form the writer must produce for it.
struct FormCase {
  std::string text;
  std::string written;
};

// The value of `k` in a one-line document, or the reader's failure.
Value read_back(const std::string& document) {
  auto root = parse(document);
  EXPECT_TRUE(root.has_value()) << document << "\n" << (root ? "" : root.error().message);
  if (!root) return Value{};
  // The document has one key, so the first root entry is its value; an empty root yields a default
  // Value.
  const Entry* entry = root->as_table()->entries.empty() ? nullptr : &root->as_table()->entries[0];
  return entry ? entry->value : Value{};
}

TEST(TomlWrite, StringsTakeTheFirstFormThatFits) {
  const FormCase cases[] = {
      {"plain ü", R"("plain ü")"},
      {"", R"("")"},
      {"tab\there", R"("tab\there")"},
      {R"(C:\engines\sf.exe)", R"('C:\engines\sf.exe')"},
      {R"(say "hi")", R"('say "hi"')"},
      {"it's \"q\"", R"("""it's "q"""")"},
      {"two\nlines", "\"\"\"\ntwo\nlines\"\"\""},
      {"\nstarts with a line feed", "\"\"\"\n\nstarts with a line feed\"\"\""},
      {R"(it's C:\x)", R"('''it's C:\x''')"},
      {R"('quoted C:\x')", R"(''''quoted C:\x'''')"},
      {"back\\slash\nand line", "'''\nback\\slash\nand line'''"},
      {"'''", R"("'''")"},
      {R"(""")", R"('"""')"},
      {"a'''b\"\"\"c", R"("a'''b\"\"\"c")"},
      {"x\n'''\n\"\"\"\"", "\"\"\"\nx\n'''\n\"\"\\\"\"\"\"\""},
      {"ctl\x01\x7f\b\f\r\t\\", R"("ctl\u0001\u007F\b\f\r\t\\")"},
      {"ctl\x01\n\"", "\"\"\"\nctl\\u0001\n\"\"\"\""},
  };
  for (const FormCase& c : cases) {
    std::string written;
    append_string(written, c.text);
    EXPECT_EQ(written, c.written) << c.text;
    // Every written form must read back to exactly the input text.
    Value value = read_back("k = " + written);
    const auto* text = std::get_if<std::string>(&value.data);
    ASSERT_NE(text, nullptr) << written;
    EXPECT_EQ(*text, c.text) << written;
  }
}

TEST(TomlWrite, KeysAreBareLiteralOrEscaped) {
  // Keys made only of letters, digits, '-' and '_' stay bare; anything else, including the empty
  // key and non-ASCII text, is quoted. A backslash or double quote picks a literal key, while a
  // line feed or both kinds of quote need an escaped basic key.
  const FormCase cases[] = {
      {"max-threads", "max-threads"},
      {"UCI_Elo", "UCI_Elo"},
      {"Skill Level", R"("Skill Level")"},
      {"", R"("")"},
      {R"(a\b)", R"('a\b')"},
      {R"(say "x")", R"('say "x"')"},
      {"it's \"q\"", R"("it's \"q\"")"},
      {"x\ny", R"("x\ny")"},
      {"back\\slash\nfeed", R"("back\\slash\nfeed")"},
      {"ключ", R"("ключ")"},
  };
  for (const FormCase& c : cases) {
    std::string written;
    append_key(written, c.text);
    EXPECT_EQ(written, c.written) << c.text;
    auto root = parse(written + " = 1");
    ASSERT_TRUE(root.has_value()) << written;
    EXPECT_EQ(root->as_table()->entries.at(0).key, c.text) << written;
  }
}

TEST(TomlWrite, FloatsArePositional) {
  // Floats are always positional and keep a ".0". Infinities keep their sign and NaN is always
  // "nan", but -0.0 keeps its sign.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {60.0, "60.0"},
      {0.05, "0.05"},
      {0.000001, "0.000001"},
      {1e-7, "0.0000001"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
  };
  for (const auto& [x, expected] : cases) {
    std::string written;
    append_float(written, x);
    EXPECT_EQ(written, expected);
  }
  // Even the smallest subnormal and the largest double are written without an exponent and must
  // read back to the same value.
  for (double x : {5e-324, 1.7976931348623157e308, 0.1 + 0.2, 123456.789e-300}) {
    std::string written;
    append_float(written, x);
    EXPECT_EQ(written.find('e'), std::string::npos) << written;
    Value value = read_back("k = " + written);
    EXPECT_EQ(std::get<double>(value.data), x) << written;
  }
}

}  // namespace
}  // namespace vantorelle::toml
