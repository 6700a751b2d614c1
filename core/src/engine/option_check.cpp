/*
 * Checks the options configured for an engine against the ones it declared, and writes each value
 * as the engine's protocol expects. check_configured_options looks up each configured name among
 * the declared options, ignoring ASCII case. A value the declared type cannot take ends the check
 * with an engine error. An undeclared name, a spin outside its range, or a combo outside its
 * choices only adds a warning. check_value is shared by the check validation and
 * option_value_text, so both accept the same booleans.
 */
#include "engine/option_check.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "util/text.hpp"

namespace vantorelle {
namespace {

// At most this many names are quoted in one warning: with 30 names, 24 are listed and " and 6
// more" follows.
constexpr std::size_t kListedNames = 24;

const UciOption* find_declared(const std::vector<UciOption>& declared, std::string_view name) {
  auto found = std::ranges::find_if(declared, [&](const UciOption& option) {
    // If the engine declares one name twice in different case, the first declaration wins.
    return equals_ignoring_ascii_case(option.name, name);
  });
  return found == declared.end() ? nullptr : &*found;
}

// The names quoted, the first kListedNames of them: a long list would bury the warning.
std::string quoted_names(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const auto& name : names) {
    if (quoted.size() == kListedNames) break;
    // Control characters are escaped so that a name sent by an engine cannot break the warning's
    // single line.
    quoted.push_back(fmt::format("'{}'", escape_control_characters(name)));
  }
  std::string text = fmt::format("{}", fmt::join(quoted, ", "));
  if (names.size() > kListedNames) text += fmt::format(" and {} more", names.size() - kListedNames);
  return text;
}

// What the engine declared, for the warning about options it did not.
std::string declared_names(const std::vector<UciOption>& declared) {
  if (declared.empty()) return "it declares no options";
  std::vector<std::string> names;
  for (const auto& option : declared) names.push_back(option.name);
  return "it declares " + quoted_names(names);
}

// A check's value as configured: a flag, 1 or 0, or its text; nothing for any other value.
std::optional<bool> check_value(const OptionValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return *flag;
  // The formatted text is compared exactly: "true" and "1" pass, while "TRUE" or "yes" give
  // nothing.
  const std::string text = fmt_option_value(value);
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

}  // namespace

Result<std::vector<std::string>> check_configured_options(
    std::string_view engine, const std::vector<UciOption>& declared,
    const std::map<std::string, OptionValue>& configured) {
  std::vector<std::string> warnings;
  std::vector<std::string> unknown;
  // The map is walked in key order, so the unknown names come out sorted, and the first
  // unacceptable value in that order is the one reported.
  for (const auto& [name, value] : configured) {
    const UciOption* option = find_declared(declared, name);
    if (!option) {
      unknown.push_back(name);
      continue;
    }
    const std::string text = fmt_option_value(value);
    if (option->type == "spin") {
      // The value is formatted and then parsed back, so a spin configured as the text "8" passes
      // as 8, while "8.5" fails the start.
      auto number = parse_uci_number<std::int64_t>(text);
      if (!number) {
        return std::unexpected(new_engine_error(
            engine, fmt::format("option '{}' takes a whole number, not '{}'", name, text)));
      }
      // A bound the option lacks is not checked, and the warning leaves that side of the range
      // empty, as in "1.." for a minimum of 1 alone.
      if ((option->min && *number < *option->min) || (option->max && *number > *option->max)) {
        warnings.push_back(fmt::format(
            "warning: engine '{}': option '{}' = {} is outside the range it declares, {}..{}\n",
            engine, name, text, option->min ? std::to_string(*option->min) : std::string(),
            option->max ? std::to_string(*option->max) : std::string()));
      }
    } else if (option->type == "check") {
      // Only whether the value reads as a boolean is checked here; option_value_text decides how
      // it is written.
      if (!check_value(value)) {
        return std::unexpected(new_engine_error(
            engine,
            fmt::format("option '{}' takes true or false (or 1 or 0), not '{}'", name, text)));
      }
    } else if (option->type == "combo" && !option->var.empty() &&
               std::ranges::none_of(option->var, [&](const std::string& choice) {
                 // A combo with no declared choices accepts any value, and choices are matched
                 // ignoring ASCII case, as names are.
                 return equals_ignoring_ascii_case(choice, text);
               })) {
      warnings.push_back(fmt::format(
          "warning: engine '{}': option '{}' = {} is none of the values it declares, {}\n", engine,
          name, text, quoted_names(option->var)));
    }
  }
  // The warning about unknown names goes before the value warnings and lists what the engine
  // declares, so a misspelled name can be spotted.
  if (!unknown.empty()) {
    warnings.insert(warnings.begin(),
                    fmt::format("warning: engine '{}' does not declare the option{} {}; {}\n",
                                engine, unknown.size() == 1 ? "" : "s", quoted_names(unknown),
                                declared_names(declared)));
  }
  return warnings;
}

std::string unchecked_options_warning(std::string_view engine, std::string_view unfinished,
                                      const std::map<std::string, OptionValue>& configured) {
  if (configured.empty()) return {};
  std::vector<std::string> names;
  for (const auto& [name, value] : configured) names.push_back(name);
  return fmt::format("warning: engine '{}' {} by the end of its start, so the option{} {} {} to it "
                     "unchecked\n",
                     engine, unfinished, names.size() == 1 ? "" : "s", quoted_names(names),
                     names.size() == 1 ? "goes" : "go");
}

std::string option_value_text(const std::vector<UciOption>& declared, std::string_view name,
                              const OptionValue& value, SpokenProtocol protocol) {
  const UciOption* option = find_declared(declared, name);
  // A declared option follows its declared type, while an undeclared one counts as a check only
  // when configured as a flag. So a declared check configured as "1" goes over UCI as "true".
  const bool is_check = option ? option->type == "check" : std::holds_alternative<bool>(value);
  const std::optional<bool> on = is_check ? check_value(value) : std::nullopt;
  // A check value that reads as no boolean goes as fmt_option_value writes it, like any other
  // option's value.
  if (!on) return fmt_option_value(value);
  if (protocol == SpokenProtocol::Cecp) return *on ? "1" : "0";
  return *on ? "true" : "false";
}

}  // namespace vantorelle
