// The document under construction: tables, arrays and values as nodes, with the TOML rules on
// which tables may still be defined or extended. Small tables are searched by scanning their
// keys; a table that grows large gets into a hash index, so that reading stays linear however
// many keys a table has. Every node is created in its final place (under its
// table or array) before its value is read, so that failures inside it can name its path.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/toml.hpp"

namespace vantorelle::toml::detail {

// One part of a dotted key, as read.
struct KeyPart {
  std::string name;
  Span span;
};
using KeyPath = std::vector<KeyPart>;

// Tables and arrays nest at most this deep, so that reading and freeing stay within the stack.
inline constexpr uint32_t kMaxDepth = 128;

class Tree {
 public:
  using NodeId = uint32_t;
  static constexpr NodeId kRoot = 0;

  Tree();

  // For a key/value line in `table`: walks or creates the tables of the dotted key, refuses a
  // key already there, and returns the new node that will hold the value.
  std::expected<NodeId, ParseError> add_key(NodeId table, KeyPath& key);
  // A new item at the end of an array.
  NodeId add_item(NodeId array);
  // A [header] or [[header]]: the table that the following key/value lines fill.
  std::expected<NodeId, ParseError> open_header(KeyPath& path, Span header, bool array);

  // What a node made by add_key or add_item holds.
  void set_scalar(NodeId node, Value value);
  std::expected<void, ParseError> make_array(NodeId node, Span open);
  std::expected<void, ParseError> make_inline_table(NodeId node, Span open);
  // Fixes the span of an inline table or array of values at its closing bracket; it is
  // complete from then on.
  void close(NodeId node, Span span);

  // Hands the finished document out; the tree is spent afterwards.
  Value take_root();

 private:
  enum class Kind : uint8_t { Scalar, Table, Array };
  // How a table came to be, which decides what may still happen to it.
  enum class Origin : uint8_t { Implicit, Header, Dotted, Inline };
  static constexpr NodeId kMissing = UINT32_MAX;
  // Tables with more keys than this are looked up through index_.
  static constexpr size_t kScanLimit = 12;

  struct Node {
    Kind kind = Kind::Scalar;
    Origin origin = Origin::Implicit;
    bool closed = false;       // a finished inline table or array of values
    bool table_array = false;  // an array made of [[header]] tables
    bool indexed = false;      // the table's keys are in index_
    uint32_t depth = 0;
    NodeId parent = kRoot;
    std::string key;
    Span key_span;
    std::optional<Span> span;
    std::vector<NodeId> children;  // entries of a table in document order, items of an array
    Value value;                   // scalars only
  };

  struct ChildKey {
    NodeId parent;
    std::string_view name;
    friend bool operator==(const ChildKey&, const ChildKey&) = default;
  };
  struct ChildKeyHash {
    size_t operator()(const ChildKey& k) const {
      return std::hash<std::string_view>{}(k.name) ^ (size_t{k.parent} * 0x9e3779b97f4a7c15ull);
    }
  };

  NodeId new_child(NodeId parent);
  NodeId new_entry(NodeId table, KeyPart part);
  std::expected<NodeId, ParseError> new_table(NodeId parent, KeyPart part, Origin origin);
  std::expected<void, ParseError> check_depth(NodeId node, Span where) const;
  NodeId find(NodeId table, std::string_view name) const;
  // `id` itself when more keys may go into it.
  std::expected<NodeId, ParseError> extensible(NodeId id, Span span) const;
  using Step = std::expected<NodeId, ParseError> (Tree::*)(NodeId, const KeyPart&);
  // Follows every part of `path` but the last from `table`, one `step` at a time.
  std::expected<NodeId, ParseError> walk_parents(NodeId table, const KeyPath& path, Step step);
  std::expected<NodeId, ParseError> walk_dotted(NodeId table, const KeyPart& part);
  std::expected<NodeId, ParseError> walk_header(NodeId table, const KeyPart& part);
  std::expected<NodeId, ParseError> add_array_table(NodeId parent, KeyPart& leaf, Span header);
  ParseError duplicate(NodeId table, const KeyPart& leaf, Span where) const;
  std::string path_text(NodeId node) const;
  Value build(NodeId node);

  std::deque<Node> nodes_;  // a deque keeps in place the keys that index_ views
  std::unordered_map<ChildKey, NodeId, ChildKeyHash> index_;
};

}  // namespace vantorelle::toml::detail
