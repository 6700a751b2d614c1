// The first place where two JSON values differ, for telling a user what changed between a
// document kept earlier and the one made now.
#pragma once

#include <optional>
#include <string>

#include "util/json_value.hpp"

namespace vantorelle::json {

// Where the values differ and what stands there in each: `before` or `after` is nullptr where
// that value lacks the member or element.
struct Difference {
  std::string path;  // "parameter[1].max", "engine[0].tc"; empty when the values themselves differ
  const Value* before = nullptr;
  const Value* after = nullptr;
};

// Nothing when the values are equal. Objects are walked member by member in the order of
// `before` (members only `after` has come last), arrays element by element, and the first
// difference met is the one given; the pointers point into `before` and `after`.
std::optional<Difference> first_difference(const Value& before, const Value& after);

}  // namespace vantorelle::json
