/*
 * Checks render_error, which formats a ParseError against its document. The output has a header
 * with a 1-based line and column, a gutter as wide as the line number, the offending line, carets
 * under the span and the message. Without a span it gives only the message and, when the error
 * carries a path, an "in `a.b.c`" line. rendered_failure parses documents that must fail and
 * renders their error.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/toml.hpp"

namespace vantorelle::toml {
namespace {

std::string rendered_failure(const std::string& doc) {
  auto root = parse(doc);
  EXPECT_FALSE(root) << doc;
  // If parsing unexpectedly succeeds, the EXPECT_FALSE has already recorded the failure and an
  // empty string is returned.
  return root ? "" : render_error(doc, root.error());
}

TEST(TomlRender, SyntaxFailuresShowLineColumnAndCarets) {
  std::string eleven_lines;
  for (int i = 1; i <= 11; ++i)
    eleven_lines += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  struct Case {
    std::string doc;
    std::string expected;
  };
  // The line-12 case widens the gutter to three characters. Columns count characters, not bytes. A
  // CRLF line is shown without its carriage return, and a span of several characters gets one
  // caret per character.
  const Case cases[] = {
      {eleven_lines + "x = @\n",
       "TOML parse error at line 12, column 5\n"
       "   |\n"
       "12 | x = @\n"
       "   |     ^\n"
       "expected a value\n"},
      {"a = 1 2\n",
       "TOML parse error at line 1, column 7\n"
       "  |\n"
       "1 | a = 1 2\n"
       "  |       ^\n"
       "expected newline, `#`\n"},
      // Two characters of two and three bytes stand before the token: two columns.
      {"s = \"é€\" x\n",
       "TOML parse error at line 1, column 10\n"
       "  |\n"
       "1 | s = \"é€\" x\n"
       "  |          ^\n"
       "expected newline, `#`\n"},
      {"[t]\nd = 1979-13-01\n",
       "TOML parse error at line 2, column 5\n"
       "  |\n"
       "2 | d = 1979-13-01\n"
       "  |     ^^^^^^^^^^\n"
       "invalid date\n"},
      {"name = 'a'\r\nname = 'b'\r\n",
       "TOML parse error at line 2, column 1\n"
       "  |\n"
       "2 | name = 'b'\n"
       "  | ^^^^\n"
       "duplicate key `name` in document root\n"},
      // The end of the text after a final line break is shown on the last line.
      {"a = [\n",
       "TOML parse error at line 1, column 6\n"
       "  |\n"
       "1 | a = [\n"
       "  |      ^\n"
       "expected a value\n"},
  };
  // Each document is parsed and rendered afresh; the cases share no state.
  for (const auto& c : cases) EXPECT_EQ(rendered_failure(c.doc), c.expected);
}

TEST(TomlRender, CaretsStopAtTheEndOfTheLine) {
  const std::string doc = "[output]\ndir = 1\n";
  // The span covers the whole document from offset 0, but carets stop at the end of its first
  // line: eight carets for "[output]".
  const ParseError error{"missing field `path`", Span{0, doc.size()}, {}};
  EXPECT_EQ(render_error(doc, error),
            "TOML parse error at line 1, column 1\n"
            "  |\n"
            "1 | [output]\n"
            "  | ^^^^^^^^\n"
            "missing field `path`\n");
}

TEST(TomlRender, WithoutPositionTheMessageAndPath) {
  EXPECT_EQ(render_error("", ParseError{"missing field `engine`", std::nullopt, {}}),
            "missing field `engine`\n");
  // The path items are joined with dots, array indexes included, giving `engine.0.name`.
  EXPECT_EQ(render_error("x = 1", ParseError{"invalid type: integer `1`, expected a string",
                                             std::nullopt,
                                             {"engine", "0", "name"}}),
            "invalid type: integer `1`, expected a string\nin `engine.0.name`\n");
}

}  // namespace
}  // namespace vantorelle::toml
