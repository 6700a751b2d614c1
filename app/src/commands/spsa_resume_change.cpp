/*
 * Compares two fingerprint sources part by part and words the first differing field of each. Both
 * sources must parse as three-element JSON arrays; otherwise nothing is reported. Their elements
 * line up by index with the places list: spec, template config, engine name.
 * json::first_difference finds each part's first changed path, and difference_text phrases it.
 */
#include "commands/spsa_resume_change.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <vector>

#include "platform/path_text.hpp"
#include "util/json.hpp"
#include "util/json_difference.hpp"

namespace vantorelle {
namespace {

// Longer values are only said to have changed: a whole engine entry would bury the message.
constexpr size_t kLongestShownValue = 40;

// A null pointer means the field is absent on that side, and a JSON null reads "unset". Compact
// text over 40 characters gives none, so the caller falls back to a shorter wording.
std::optional<std::string> shown_value(const json::Value* value) {
  if (value == nullptr) return "absent";
  if (value->is_null()) return "unset";
  std::string text = json::to_compact(*value);
  if (text.size() > kLongestShownValue) return std::nullopt;
  return text;
}

std::string difference_text(const json::Difference& difference) {
  const auto before = shown_value(difference.before);
  const auto after = shown_value(difference.after);
  if (before && after) return fmt::format("was {} and is {}", *before, *after);
  // Reached only when a side is too long to show. A missing before says "was added", a missing
  // after says "was removed", and two present but long values just say "changed".
  if (difference.before == nullptr) return "was added";
  if (difference.after == nullptr) return "was removed";
  return "changed";
}

}  // namespace

std::optional<std::string> spsa_resume_change(std::string_view saved, std::string_view current,
                                              const SpsaInputs& inputs) {
  auto before = json::parse(saved);
  auto after = json::parse(current);
  if (!before || !after) return std::nullopt;
  const json::Elements* old_parts = before->as_array();
  const json::Elements* new_parts = after->as_array();
  if (old_parts == nullptr || new_parts == nullptr || old_parts->size() != 3 ||
      new_parts->size() != 3) {
    return std::nullopt;
  }
  const std::array<std::string, 3> places = {
      fmt::format("in the spec {}, ", path_display(inputs.spec)),
      fmt::format("in the config {}, ", path_display(inputs.config)), "`--engine` "};
  std::vector<std::string> changes;
  for (size_t i = 0; i < places.size(); ++i) {
    const auto difference = json::first_difference((*old_parts)[i], (*new_parts)[i]);
    if (!difference) continue;
    // An empty path means the part differs at its root, as when the engine name changes:
    // "`--engine` was \"a\" and is \"b\"".
    const std::string field =
        difference->path.empty() ? "" : fmt::format("`{}` ", difference->path);
    changes.push_back(places[i] + field + difference_text(*difference));
  }
  if (changes.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(changes, "; "));
}

}  // namespace vantorelle
