/*
 * Reads a TOML document by recursive descent over one Cursor and builds the result in a Tree. run
 * checks that the text is UTF-8, skips a byte order mark, then reads one expression per line until
 * the end or the first failure; key/value lines go into table_, which each header replaces. A
 * value is parsed into a node created beforehand, either a scalar stored there or a container
 * whose items become its children.
 */
#include "util/toml_parser.hpp"

#include "util/toml_datetime.hpp"
#include "util/toml_number.hpp"
#include "util/toml_string.hpp"

namespace vantorelle::toml::detail {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

bool is_bare_key_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '_' ||
         c == '-';
}

}  // namespace

std::expected<Value, ParseError> Parser::run() {
  if (cursor_.check_utf8()) {
    if (cursor_.starts_with(kByteOrderMark)) cursor_.advance(kByteOrderMark.size());
    while (!cursor_.at_end() && parse_expression()) {
    }
  }
  // An error held by the cursor comes first; the tree is built only when the whole text was read.
  if (cursor_.error()) return std::unexpected(std::move(*cursor_.error()));
  return tree_.take_root();
}

bool Parser::check(std::expected<void, ParseError> result) {
  // Moves a tree error into the cursor so it surfaces from run like any other failure.
  return result || cursor_.fail(std::move(result.error()));
}

// One line: blank, a comment, a [header] or a key/value pair.
bool Parser::parse_expression() {
  cursor_.skip_blanks();
  const int c = cursor_.peek();
  if (c == '[') {
    if (!parse_header()) return false;
  } else if (c != '#' && c != kEnd && !cursor_.at_newline()) {
    if (!parse_keyval(table_)) return false;
  }
  return end_of_line();
}

bool Parser::end_of_line() {
  cursor_.skip_blanks();
  // Only blanks and one comment may follow an expression on its line, so "a = 1 b = 2" fails here.
  if (cursor_.peek() == '#' && !cursor_.skip_comment()) return false;
  if (cursor_.at_end() || cursor_.consume_newline()) return true;
  return cursor_.fail_here("expected newline, `#`");
}

bool Parser::parse_header() {
  const size_t begin = cursor_.pos();
  cursor_.advance();
  // The second bracket must follow the first at once: "[ [a]]" reads as a plain header whose key
  // starts at `[` and fails as "expected a key".
  const bool array = cursor_.consume('[');
  cursor_.skip_blanks();
  KeyPath path;
  if (!parse_key(path)) return false;
  if (!cursor_.consume(']')) return cursor_.fail_here("expected `.`, `]`");
  if (array && !cursor_.consume(']')) return cursor_.fail_here("expected `]]`");
  auto table = tree_.open_header(path, Span{begin, cursor_.pos()}, array);
  if (!table) return cursor_.fail(std::move(table.error()));
  // Each later key/value line lands in this table until the next header.
  table_ = *table;
  return true;
}

bool Parser::parse_keyval(Tree::NodeId table) {
  KeyPath key;
  if (!parse_key(key)) return false;
  if (!cursor_.consume('=')) return cursor_.fail_here("expected `.`, `=`");
  cursor_.skip_blanks();
  // The node is created, and duplicates refused, before the value is read; parse_value then fills
  // it.
  auto node = tree_.add_key(table, key);
  if (!node) return cursor_.fail(std::move(node.error()));
  return parse_value(*node);
}

// A dotted key and the blanks after it.
bool Parser::parse_key(KeyPath& key) {
  for (;;) {
    // Blanks are allowed around each dot, so "a . b" gives two parts.
    if (!parse_simple_key(key.emplace_back())) return false;
    cursor_.skip_blanks();
    if (!cursor_.consume('.')) return true;
    cursor_.skip_blanks();
  }
}

bool Parser::parse_simple_key(KeyPart& part) {
  const size_t begin = cursor_.pos();
  const int c = cursor_.peek();
  if (c == '"' || c == '\'') {
    if (!scan_string(cursor_, part.name, StringPlace::Key)) return false;
  } else {
    while (is_bare_key_char(cursor_.peek())) cursor_.advance();
    if (cursor_.pos() == begin) return cursor_.fail_here("expected a key");
    part.name.assign(cursor_.text().substr(begin, cursor_.pos() - begin));
  }
  // For a quoted key the span includes its quotes.
  part.span = Span{begin, cursor_.pos()};
  return true;
}

bool Parser::parse_value(Tree::NodeId node) {
  const size_t begin = cursor_.pos();
  const int c = cursor_.peek();
  if (c == '[') return parse_array(node);
  if (c == '{') return parse_inline_table(node);
  Value value;
  if (c == '"' || c == '\'') {
    std::string text;
    if (!scan_string(cursor_, text, StringPlace::Value)) return false;
    value.data = std::move(text);
  } else if (at_datetime(cursor_)) {
    Datetime datetime;
    if (!scan_datetime(cursor_, datetime)) return false;
    value.data = std::move(datetime);
  } else if (is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || cursor_.starts_with("inf") ||
             cursor_.starts_with("nan")) {
    if (!scan_number(cursor_, value.data)) return false;
  } else {
    return parse_bare_value(node);
  }
  value.span = Span{begin, cursor_.pos()};
  tree_.set_scalar(node, std::move(value));
  return true;
}

// true, false, or a word that is no value at all.
bool Parser::parse_bare_value(Tree::NodeId node) {
  const size_t begin = cursor_.pos();
  size_t len = 0;
  while (is_bare_key_char(cursor_.peek(len))) ++len;
  const std::string_view word = cursor_.text().substr(begin, len);
  // The whole bare word is compared, so "trueish" is refused with its full span rather than read
  // as true.
  if (word == "true" || word == "false") {
    cursor_.advance(len);
    tree_.set_scalar(node, Value{word == "true", Span{begin, cursor_.pos()}});
    return true;
  }
  // Nothing value-like stands at the cursor, as after "a = " at the end of a line.
  if (word.empty()) return cursor_.fail_here("expected a value");
  return cursor_.fail(begin, begin + len, "invalid value; strings must be quoted");
}

bool Parser::parse_array(Tree::NodeId node) {
  const size_t begin = cursor_.pos();
  // A depth error points at the opening bracket only, and && stops before any item is read.
  return check(tree_.make_array(node, Span{begin, begin + 1})) &&
         parse_items(node, ']', &Parser::parse_array_item, "expected `,`, `]`");
}

bool Parser::parse_array_item(Tree::NodeId array) {
  return parse_value(tree_.add_item(array));
}

bool Parser::parse_inline_table(Tree::NodeId node) {
  const size_t begin = cursor_.pos();
  return check(tree_.make_inline_table(node, Span{begin, begin + 1})) &&
         parse_items(node, '}', &Parser::parse_keyval, "expected `,`, `}`");
}

bool Parser::parse_items(Tree::NodeId node, char close, Item item, const char* expected) {
  const size_t begin = cursor_.pos();
  // Steps over the opener; `begin` marks it so the final span runs from opener to closer.
  cursor_.advance();
  for (;;) {
    if (!cursor_.skip_blanks_comments_newlines()) return false;
    // Closing right here covers both "[]" and a trailing comma, as in "[1, 2,]".
    if (cursor_.consume(close)) break;
    // A leading comma, as in "[,]", reaches the item reader and fails there as a missing value.
    if (!(this->*item)(node)) return false;
    if (!cursor_.skip_blanks_comments_newlines()) return false;
    if (cursor_.consume(close)) break;
    if (!cursor_.consume(',')) return cursor_.fail_here(expected);
  }
  tree_.close(node, Span{begin, cursor_.pos()});
  return true;
}

}  // namespace vantorelle::toml::detail
