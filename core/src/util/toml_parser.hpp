// The TOML grammar: expressions line by line, keys, headers and values, building the tree.
#pragma once

#include <expected>
#include <string_view>

#include "util/toml.hpp"
#include "util/toml_cursor.hpp"
#include "util/toml_tree.hpp"

namespace vantorelle::toml::detail {

class Parser {
 public:
  explicit Parser(std::string_view text) : cursor_(text) {}
  std::expected<Value, ParseError> run();

 private:
  bool parse_expression();
  bool parse_header();
  bool parse_keyval(Tree::NodeId table);
  bool parse_key(KeyPath& key);
  bool parse_simple_key(KeyPart& part);
  bool parse_value(Tree::NodeId node);
  bool parse_bare_value(Tree::NodeId node);
  bool parse_array(Tree::NodeId node);
  bool parse_array_item(Tree::NodeId array);
  bool parse_inline_table(Tree::NodeId node);
  using Item = bool (Parser::*)(Tree::NodeId);
  // The items of an array or inline table up to `close`, separated by commas (one may follow
  // the last), with blanks, comments and newlines around them.
  bool parse_items(Tree::NodeId node, char close, Item item, const char* expected);
  bool end_of_line();
  bool check(std::expected<void, ParseError> result);

  Cursor cursor_;
  Tree tree_;
  Tree::NodeId table_ = Tree::kRoot;
};

}  // namespace vantorelle::toml::detail
