/*
 * Builds key paths as lists of named segments and renders them as dotted TOML text. Each const&
 * builder copies the path and hands the copy to its && overload, which appends in place and moves
 * the result out.
 */
#include "config/key_path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <utility>

#include "util/fmt_instances.hpp"
#include "util/toml_write.hpp"

namespace vantorelle {

KeyPath::KeyPath(std::string_view dotted) {
  while (!dotted.empty()) {
    // find gives npos when no dot is left, and clamping to size lets the last name take the rest:
    // "sprt.alpha" gives "sprt", then "alpha", then ends the loop.
    const std::size_t dot = std::min(dotted.find('.'), dotted.size());
    segments_.push_back(Segment{std::string(dotted.substr(0, dot)), std::nullopt});
    dotted.remove_prefix(std::min(dot + 1, dotted.size()));
  }
}

KeyPath KeyPath::key(std::string_view name) const& {
  return KeyPath(*this).key(name);
}

KeyPath KeyPath::key(std::string_view name) && {
  segments_.push_back(Segment{std::string(name), std::nullopt});
  return std::move(*this);
}

KeyPath KeyPath::at(std::size_t index) const& {
  return KeyPath(*this).at(index);
}

KeyPath KeyPath::at(std::size_t index) && {
  assert(!segments_.empty() && !segments_.back().index);
  segments_.back().index = index;
  return std::move(*this);
}

KeyPath KeyPath::then(const KeyPath& rest) const {
  KeyPath joined = *this;
  joined.segments_.insert(joined.segments_.end(), rest.segments_.begin(), rest.segments_.end());
  return joined;
}

bool KeyPath::starts_with(const KeyPath& prefix) const {
  // Segments compare with their index, so a prefix "engine" does not match a path starting
  // "engine[0]".
  return prefix.segments_.size() <= segments_.size() &&
         std::equal(prefix.segments_.begin(), prefix.segments_.end(), segments_.begin());
}

KeyPath KeyPath::after(std::size_t count) const {
  KeyPath rest;
  // A count at or past the length gives an empty path.
  if (count < segments_.size()) {
    rest.segments_.assign(segments_.begin() + static_cast<std::ptrdiff_t>(count), segments_.end());
  }
  return rest;
}

std::string KeyPath::text() const {
  std::string out;
  for (const Segment& segment : segments_) {
    if (!out.empty()) out += '.';
    toml::append_key(out, segment.name);
    if (segment.index) fmt::format_to(std::back_inserter(out), "[{}]", *segment.index);
  }
  return out;
}

}  // namespace vantorelle
