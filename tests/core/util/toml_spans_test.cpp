/*
 * Checks the source spans that parse records. Each Entry has a key_span over its key text, and its
 * Value may have a span over the value text, the table header, or the run of array-of-tables
 * headers. The root and tables implied by dotted keys or nested headers have no span. It also
 * checks that a redefinition error points at the second definition and that entries keep document
 * order. The helpers text_of, entry and expect_refused_at turn spans back into text and look up
 * keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/toml.hpp"

namespace vantorelle::toml {
namespace {

// The document text a span covers.
std::string_view text_of(std::string_view doc, std::optional<Span> span) {
  if (!span) return "<none>";
  // Spans are half-open byte ranges [begin, end) into the document.
  return doc.substr(span->begin, span->end - span->begin);
}

const Entry& entry(const Value& table, std::string_view key) {
  const Entry* found = table.as_table()->find(key);
  EXPECT_NE(found, nullptr) << key;
  return *found;
}

// The document fails with `message`, marking the last occurrence of `marked`.
void expect_refused_at(const std::string& doc, std::string_view marked, std::string_view message) {
  auto root = parse(doc);
  ASSERT_FALSE(root) << doc;
  EXPECT_EQ(root.error().message, message) << doc;
  ASSERT_TRUE(root.error().span) << doc;
  EXPECT_EQ(text_of(doc, root.error().span), marked) << doc;
  // Matching text alone could hit an earlier occurrence such as the first "a". rfind requires the
  // span to start at the last one, which is the redefinition.
  EXPECT_EQ(root.error().span->begin, doc.rfind(marked)) << doc;
}

TEST(TomlSpans, KeysAndValuesCoverTheirText) {
  const std::string doc =
      "name = \"sf\"  # engine\n"
      "\"quoted key\" = 1979-05-27T07:32:00Z\n"
      "[output]\n"
      "dir = 'out'\n"
      "[engine.option]\n"
      "Hash = 128\n"
      "inline = { a = 1, b.c = [1, 2] }\n";
  auto root = parse(doc);
  ASSERT_TRUE(root) << root.error().message;
  // The root table has no text of its own, so it has no span.
  EXPECT_FALSE(root->span);

  const Entry& name = entry(*root, "name");
  EXPECT_EQ(text_of(doc, name.key_span), "name");
  EXPECT_EQ(text_of(doc, name.value.span), "\"sf\"");
  const Entry& quoted = entry(*root, "quoted key");
  EXPECT_EQ(text_of(doc, quoted.key_span), "\"quoted key\"");
  EXPECT_EQ(text_of(doc, quoted.value.span), "1979-05-27T07:32:00Z");

  const Entry& output = entry(*root, "output");
  EXPECT_EQ(text_of(doc, output.key_span), "output");
  // A table's span is its header line, not its body.
  EXPECT_EQ(text_of(doc, output.value.span), "[output]");
  EXPECT_EQ(text_of(doc, entry(output.value, "dir").value.span), "'out'");

  // [engine.option] makes `engine` exist without a header of its own.
  const Entry& engine = entry(*root, "engine");
  EXPECT_EQ(text_of(doc, engine.key_span), "engine");
  // engine is created implicitly by [engine.option], so it has a key span but no value span.
  EXPECT_FALSE(engine.value.span);
  const Entry& option = entry(engine.value, "option");
  EXPECT_EQ(text_of(doc, option.value.span), "[engine.option]");

  const Entry& in = entry(option.value, "inline");
  EXPECT_EQ(text_of(doc, in.value.span), "{ a = 1, b.c = [1, 2] }");
  const Entry& b = entry(in.value, "b");
  EXPECT_EQ(text_of(doc, b.key_span), "b");
  EXPECT_FALSE(b.value.span);  // made by a dotted key
  const Entry& c = entry(b.value, "c");
  EXPECT_EQ(text_of(doc, c.key_span), "c");
  EXPECT_EQ(text_of(doc, c.value.span), "[1, 2]");
  // Array items carry their own spans; item 1 covers only "2".
  EXPECT_EQ(text_of(doc, c.value.as_array()->items[1].span), "2");
}

TEST(TomlSpans, ParentDefinedAfterItsChildTakesItsOwnHeader) {
  const std::string doc = "[a.b]\nx = 1\n[a]\ny = 2\n";
  auto root = parse(doc);
  ASSERT_TRUE(root) << root.error().message;
  const Entry& a = entry(*root, "a");
  EXPECT_EQ(text_of(doc, a.value.span), "[a]");
  // The key span of a starts after '[', hence the +1 past the header's start.
  EXPECT_EQ(a.key_span.begin, doc.find("[a]\n") + 1);
  // Keys stay in document order: b was made before y.
  ASSERT_EQ(a.value.as_table()->entries.size(), 2u);
  EXPECT_EQ(a.value.as_table()->entries[0].key, "b");
  EXPECT_EQ(a.value.as_table()->entries[1].key, "y");
}

TEST(TomlSpans, ArrayOfTablesSpansItsHeaders) {
  const std::string doc = "[[engine]]\nname = 'a'\n\n[[engine]]\nname = 'b'\n";
  auto root = parse(doc);
  ASSERT_TRUE(root) << root.error().message;
  const Entry& engines = entry(*root, "engine");
  EXPECT_EQ(text_of(doc, engines.key_span), "engine");
  // An array of tables spans from its first header to the end of its last header, including the
  // entries between them.
  EXPECT_EQ(text_of(doc, engines.value.span), "[[engine]]\nname = 'a'\n\n[[engine]]");
  const auto& items = engines.value.as_array()->items;
  ASSERT_EQ(items.size(), 2u);
  ASSERT_TRUE(items[0].span && items[1].span);
  EXPECT_EQ(items[0].span->begin, 0u);
  // Each item's span starts at its own header; the second is found as the last "[[engine]]".
  EXPECT_EQ(items[1].span->begin, doc.rfind("[[engine]]"));
  EXPECT_EQ(text_of(doc, items[1].span), "[[engine]]");
  EXPECT_EQ(text_of(doc, entry(items[1], "name").value.span), "'b'");
}

TEST(TomlSpans, RedefinitionPointsAtTheSecondDefinition) {
  struct Case {
    std::string doc;
    std::string_view marked;
    std::string_view message;
  };
  // The cases show a quoted 'q' clashing with a bare q, a header repeated after another table, and
  // a subtable defined twice under one array-of-tables element.
  const Case cases[] = {
      {"a = 1\nb = 2\na = 3\n", "a", "duplicate key `a` in document root"},
      {"[t]\nx = 1\n[u]\n[t]\n", "[t]", "duplicate key `t` in document root"},
      {"[t.u]\nx = 1\nx = 2\n", "x", "duplicate key `x` in table `t.u`"},
      {"p = { q = 1, 'q' = 2 }\n", "'q'", "duplicate key `q` in table `p`"},
      {"[[e]]\n[e.o]\nk = 1\n[e.o]\n", "[e.o]", "duplicate key `o` in table `e`"},
  };
  for (const auto& c : cases) {
    expect_refused_at(c.doc, c.marked, c.message);
  }
}

TEST(TomlSpans, DuplicatesAreFoundInLargeTables) {
  std::string doc = "[big]\n";
  for (int i = 0; i < 200; ++i) doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  // The 200 keys plus the table sub, made by the dotted keys, give 201 entries.
  auto root = parse(doc + "sub.x = 1\nsub.y = 2\n");
  ASSERT_TRUE(root) << root.error().message;
  EXPECT_EQ(entry(*root, "big").value.as_table()->entries.size(), 201u);
  expect_refused_at(doc + "k150 = 0\n", "k150", "duplicate key `k150` in table `big`");
  // k7 holds an integer, so a dotted key through it is refused, and the error marks k7.
  expect_refused_at(doc + "k7.x = 0\n", "k7", "cannot add keys to `big.k7`: it is not a table");
}

}  // namespace
}  // namespace vantorelle::toml
