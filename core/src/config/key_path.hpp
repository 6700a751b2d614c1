// KeyPath: where in a specification a key stands, as names and array indexes rather than text, so
// that the one who reports a fault and the one who points at it in the user's file agree on which
// entry is meant without reading a message back.
//
// A path renders as the specification writes it: names joined by ".", an entry of an array of
// tables by its 0-based index in brackets after the array's name ("engine[0].tc", "each.st",
// "openings.file"). A name that is not a bare TOML key is quoted as TOML quotes it
// ("engine[1].option.\"Skill Level\"").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorelle {

class KeyPath {
 public:
  // One name, and the index of the entry when the name is an array of tables.
  struct Segment {
    std::string name;
    std::optional<std::size_t> index;
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  KeyPath() = default;
  // Bare names joined by ".", as fixed keys are written in the code: "sprt.alpha". Never holds an
  // index: entries are added with at().
  KeyPath(const char* dotted) : KeyPath(std::string_view(dotted)) {}  // NOLINT: literals convert
  explicit KeyPath(std::string_view dotted);

  // This path with the key `name` under it: KeyPath{"engine"}.at(0).key("tc").
  KeyPath key(std::string_view name) const&;
  KeyPath key(std::string_view name) &&;
  // This path naming entry `index` of the array of tables its last name is. The last name must
  // not have an index yet.
  KeyPath at(std::size_t index) const&;
  KeyPath at(std::size_t index) &&;
  // This path followed by every segment of `rest`.
  KeyPath then(const KeyPath& rest) const;

  const std::vector<Segment>& segments() const { return segments_; }
  bool empty() const { return segments_.empty(); }
  // Whether the first segments of this path are those of `prefix`.
  bool starts_with(const KeyPath& prefix) const;
  // The segments after the first `count`.
  KeyPath after(std::size_t count) const;

  std::string text() const;

  friend bool operator==(const KeyPath&, const KeyPath&) = default;
  // A literal would be read as bare names, so "engine[0].tc" would never equal the path it shows:
  // compare with text() or with a built path.
  friend bool operator==(const KeyPath&, const char*) = delete;

 private:
  std::vector<Segment> segments_;
};

}  // namespace vantorelle
