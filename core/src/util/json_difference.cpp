/*
 * Finds where two JSON values first differ by recursive descent. difference_at compares whole
 * values and, when both are objects or both are arrays, hands off to object_difference or
 * array_difference, which extend the path and recurse back into it. Any other pair of unequal
 * values, including values of different kinds, is the difference at the current path.
 */
#include "util/json_difference.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vantorelle::json {
namespace {

// Top-level keys get no leading dot: path "" with key "engine" gives "engine", and "engine[0]"
// with "tc" gives "engine[0].tc".
std::string member_path(const std::string& path, const std::string& key) {
  return path.empty() ? key : fmt::format("{}.{}", path, key);
}

std::optional<Difference> difference_at(const Value& before, const Value& after,
                                        const std::string& path);

std::optional<Difference> object_difference(const Members& before, const Members& after,
                                            const std::string& path) {
  for (const Member& member : before) {
    // Each lookup is a linear search, so comparing two objects takes time quadratic in their
    // member counts.
    const auto there = std::ranges::find(after, member.key, &Member::key);
    if (there == after.end()) return Difference{member_path(path, member.key), &member.value};
    if (auto found = difference_at(member.value, there->value, member_path(path, member.key))) {
      return found;
    }
  }
  // Keys present in both objects were settled by the first loop, so only keys that `after` alone
  // has are reported here.
  for (const Member& member : after) {
    if (std::ranges::find(before, member.key, &Member::key) != before.end()) continue;
    return Difference{member_path(path, member.key), nullptr, &member.value};
  }
  return std::nullopt;
}

std::optional<Difference> array_difference(const Elements& before, const Elements& after,
                                           const std::string& path) {
  // Example: before [1,2] and after [1] under "x". Index 0 is equal, and index 1 lies past the end
  // of `after`, giving "x[1]" with `after` nullptr.
  for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    const std::string at = fmt::format("{}[{}]", path, i);
    if (i >= after.size()) return Difference{at, &before[i]};
    if (i >= before.size()) return Difference{at, nullptr, &after[i]};
    if (auto found = difference_at(before[i], after[i], at)) return found;
  }
  return std::nullopt;
}

std::optional<Difference> difference_at(const Value& before, const Value& after,
                                        const std::string& path) {
  // Equal values end the descent, so the code below only runs for unequal values and never returns
  // a difference for an identical subtree.
  if (before == after) return std::nullopt;
  if (before.as_object() != nullptr && after.as_object() != nullptr) {
    return object_difference(*before.as_object(), *after.as_object(), path);
  }
  if (before.as_array() != nullptr && after.as_array() != nullptr) {
    return array_difference(*before.as_array(), *after.as_array(), path);
  }
  return Difference{path, &before, &after};
}

}  // namespace

std::optional<Difference> first_difference(const Value& before, const Value& after) {
  return difference_at(before, after, "");
}

}  // namespace vantorelle::json
