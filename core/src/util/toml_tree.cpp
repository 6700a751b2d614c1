/*
 * Builds the document as a flat vector of nodes addressed by NodeId, with the root made as a
 * header table in the constructor. Each node holds its parent, depth, kind and origin (header,
 * implicit parent of a header, dotted key, inline), and origin together with closed decides which
 * later headers and dotted keys may extend it. Lookups scan a table's children until it has more
 * than kScanLimit of them, after which index_ maps (table, key) to the child. take_root turns the
 * nodes into nested Values once parsing is done.
 */
#include "util/toml_tree.hpp"

#include <fmt/format.h>

#include "util/text.hpp"
#include "util/toml_write.hpp"

namespace vantorelle::toml::detail {
namespace {

std::unexpected<ParseError> error_at(Span span, std::string message) {
  return std::unexpected(ParseError{std::move(message), span, {}});
}

std::string key_text(std::string_view key) {
  return is_bare_key(key) ? std::string(key) : debug_quote(key);
}

}  // namespace

Tree::Tree() {
  nodes_.emplace_back();
  nodes_[kRoot].kind = Kind::Table;
  nodes_[kRoot].origin = Origin::Header;
}

Tree::NodeId Tree::new_child(NodeId parent) {
  // The id is the vector size before the push, so ids equal positions in nodes_.
  const auto id = static_cast<NodeId>(nodes_.size());
  Node& node = nodes_.emplace_back();
  node.parent = parent;
  node.depth = nodes_[parent].depth + 1;
  nodes_[parent].children.push_back(id);
  return id;
}

Tree::NodeId Tree::new_entry(NodeId table, KeyPart part) {
  const NodeId id = new_child(table);
  Node& node = nodes_[id];
  node.key = std::move(part.name);
  node.key_span = part.span;
  Node& parent = nodes_[table];
  if (parent.indexed) {
    index_.emplace(ChildKey{table, node.key}, id);
  } else if (parent.children.size() > kScanLimit) {
    parent.indexed = true;
    for (NodeId child : parent.children) index_.emplace(ChildKey{table, nodes_[child].key}, child);
  }
  return id;
}

std::expected<void, ParseError> Tree::check_depth(NodeId node, Span where) const {
  // Each child is one level deeper than its parent; a node past kMaxDepth is refused.
  if (nodes_[node].depth <= kMaxDepth) return {};
  return error_at(where, fmt::format("tables and arrays nest more than {} levels deep", kMaxDepth));
}

std::expected<Tree::NodeId, ParseError> Tree::new_table(NodeId parent, KeyPart part,
                                                        Origin origin) {
  const Span span = part.span;
  const NodeId id = new_entry(parent, std::move(part));
  nodes_[id].kind = Kind::Table;
  nodes_[id].origin = origin;
  // The node is already linked when the depth check fails; the error then ends the parse.
  if (auto ok = check_depth(id, span); !ok) return std::unexpected(ok.error());
  return id;
}

Tree::NodeId Tree::find(NodeId table, std::string_view name) const {
  const Node& node = nodes_[table];
  if (!node.indexed) {
    for (NodeId child : node.children) {
      if (nodes_[child].key == name) return child;
    }
    return kMissing;
  }
  auto it = index_.find(ChildKey{table, name});
  return it == index_.end() ? kMissing : it->second;
}

ParseError Tree::duplicate(NodeId table, const KeyPart& leaf, Span where) const {
  std::string place =
      table == kRoot ? "document root" : fmt::format("table `{}`", path_text(table));
  return ParseError{fmt::format("duplicate key `{}` in {}", key_text(leaf.name), place), where, {}};
}

std::string Tree::path_text(NodeId node) const {
  std::vector<NodeId> named;
  for (NodeId id = node; id != kRoot; id = nodes_[id].parent) {
    // Items of an array go by the array's key.
    if (nodes_[nodes_[id].parent].kind != Kind::Array) named.push_back(id);
  }
  std::string out;
  for (auto it = named.rbegin(); it != named.rend(); ++it) {
    if (!out.empty()) out.push_back('.');
    out += key_text(nodes_[*it].key);
  }
  return out;
}

std::expected<Tree::NodeId, ParseError> Tree::extensible(NodeId id, Span span) const {
  const Node& node = nodes_[id];
  if (node.kind != Kind::Table) {
    return error_at(span, fmt::format("cannot add keys to `{}`: it is not a table", path_text(id)));
  }
  // closed is set by close() when an inline table or array ends, so a finished inline table takes
  // no more keys.
  if (node.closed) {
    return error_at(span, fmt::format("cannot add keys to inline table `{}`", path_text(id)));
  }
  return id;
}

std::expected<Tree::NodeId, ParseError> Tree::walk_parents(NodeId table, const KeyPath& path,
                                                           Step step) {
  // Every part but the last is walked; the last names the entry the caller adds.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    auto next = (this->*step)(table, path[i]);
    if (!next) return next;
    table = *next;
  }
  return table;
}

std::expected<Tree::NodeId, ParseError> Tree::walk_dotted(NodeId table, const KeyPart& part) {
  const NodeId id = find(table, part.name);
  if (id == kMissing) return new_table(table, part, Origin::Dotted);
  if (auto ok = extensible(id, part.span); !ok) return ok;
  Node& node = nodes_[id];
  // With "[x.y]" then "[x]", the line "y.z = 1" fails here because y came from a header.
  if (node.origin == Origin::Header) {
    return error_at(
        part.span,
        fmt::format("cannot add dotted keys to table `{}` defined by a header", path_text(id)));
  }
  // An Implicit table becomes Dotted here, which later stops a header from defining it: after "x.y
  // = 1", "[x]" is a duplicate.
  node.origin = Origin::Dotted;
  return id;
}

std::expected<Tree::NodeId, ParseError> Tree::add_key(NodeId table, KeyPath& key) {
  auto parent = walk_parents(table, key, &Tree::walk_dotted);
  if (!parent) return parent;
  KeyPart& leaf = key.back();
  if (find(*parent, leaf.name) != kMissing) {
    return std::unexpected(duplicate(*parent, leaf, leaf.span));
  }
  return new_entry(*parent, std::move(leaf));
}

Tree::NodeId Tree::add_item(NodeId array) {
  return new_child(array);
}

std::expected<Tree::NodeId, ParseError> Tree::walk_header(NodeId table, const KeyPart& part) {
  const NodeId id = find(table, part.name);
  if (id == kMissing) return new_table(table, part, Origin::Implicit);
  const Node& node = nodes_[id];
  // Through an array of tables, a header reaches into its latest table.
  if (node.kind == Kind::Array && node.table_array) return node.children.back();
  return extensible(id, part.span);
}

std::expected<Tree::NodeId, ParseError> Tree::add_array_table(NodeId parent, KeyPart& leaf,
                                                              Span header) {
  NodeId array = find(parent, leaf.name);
  if (array == kMissing) {
    array = new_entry(parent, std::move(leaf));
    nodes_[array].kind = Kind::Array;
    nodes_[array].table_array = true;
  } else if (nodes_[array].kind != Kind::Array || !nodes_[array].table_array) {
    // A key that exists as anything but an array of tables, a static array such as a = []
    // included, is a duplicate.
    return std::unexpected(duplicate(parent, leaf, header));
  }
  const NodeId table = new_child(array);
  nodes_[table].kind = Kind::Table;
  nodes_[table].origin = Origin::Header;
  nodes_[table].span = header;
  // The array spans its [[headers]], from the first to the latest.
  auto& array_span = nodes_[array].span;
  // After [[a]] at 0..5 and again at 20..25, the span runs 0..25.
  array_span = Span{array_span ? array_span->begin : header.begin, header.end};
  if (auto ok = check_depth(table, header); !ok) return std::unexpected(ok.error());
  return table;
}

std::expected<Tree::NodeId, ParseError> Tree::open_header(KeyPath& path, Span header, bool array) {
  auto walked = walk_parents(kRoot, path, &Tree::walk_header);
  if (!walked) return walked;
  const NodeId parent = *walked;
  KeyPart& leaf = path.back();
  if (array) return add_array_table(parent, leaf, header);
  const NodeId id = find(parent, leaf.name);
  if (id == kMissing) {
    auto table = new_table(parent, std::move(leaf), Origin::Header);
    if (table) nodes_[*table].span = header;
    return table;
  }
  Node& node = nodes_[id];
  // A table that so far existed only as the parent of other headers may be defined once.
  if (node.kind == Kind::Table && node.origin == Origin::Implicit) {
    node.origin = Origin::Header;
    node.span = header;
    node.key_span = leaf.span;
    return id;
  }
  // Tables from headers, dotted keys or inline tables, and every non-table, reject another
  // definition here.
  return std::unexpected(duplicate(parent, leaf, header));
}

void Tree::set_scalar(NodeId node, Value value) {
  nodes_[node].value = std::move(value);
}

std::expected<void, ParseError> Tree::make_array(NodeId node, Span open) {
  // Converting the node in place keeps its key and its position among its parent's children.
  nodes_[node].kind = Kind::Array;
  return check_depth(node, open);
}

std::expected<void, ParseError> Tree::make_inline_table(NodeId node, Span open) {
  nodes_[node].kind = Kind::Table;
  nodes_[node].origin = Origin::Inline;
  return check_depth(node, open);
}

void Tree::close(NodeId node, Span span) {
  // The span replaces the one-character opener span with the whole opener-to-closer range.
  nodes_[node].closed = true;
  nodes_[node].span = span;
}

Value Tree::build(NodeId id) {
  Node& node = nodes_[id];
  switch (node.kind) {
    case Kind::Scalar:
      // Values and keys are moved out, so the tree can be built only once.
      return std::move(node.value);
    case Kind::Array: {
      Array array;
      array.items.reserve(node.children.size());
      for (NodeId child : node.children) array.items.push_back(build(child));
      // Array items have no keys and keep only their values.
      return Value{std::move(array), node.span};
    }
    case Kind::Table:
      break;
  }
  Table table;
  table.entries.reserve(node.children.size());
  for (NodeId child : node.children) {
    Node& entry = nodes_[child];
    std::string key = std::move(entry.key);
    table.entries.push_back(Entry{std::move(key), entry.key_span, build(child)});
  }
  return Value{std::move(table), node.span};
}

Value Tree::take_root() {
  index_.clear();  // it views the keys that build() moves out
  return build(kRoot);
}

}  // namespace vantorelle::toml::detail
