#include "foreign/translated_check.hpp"

#include <fmt/format.h>

#include <string>

#include "clock/time_control.hpp"
#include "config/engine_resolution.hpp"
#include "config/validation.hpp"

namespace vantorelle {
namespace {

std::string engine_option(size_t index) {
  return fmt::format("-engine #{}", index + 1);
}

AppResult<void> check_tc(CompatDialect dialect, const EngineConfig& entry,
                         const std::string& option) {
  if (!entry.tc) return {};
  auto tc = parse_time_control(*entry.tc);
  if (tc) return {};
  return std::unexpected(AppError(
      fmt::format("{}: {} tc={}: {}", tool_name(dialect), option, *entry.tc, tc.error().text())));
}

bool has_time_control(const EngineConfig& entry) {
  return entry.tc || entry.st;
}

// cutechess-cli plays no engine without a clock: `tc` (`inf` included) or `st`, its own or from
// -each. It refuses the line in its own words.
AppResult<void> check_cutechess_clocks(const TournamentConfig& config) {
  if (config.each && has_time_control(*config.each)) return {};
  for (size_t i = 0; i < config.engine.size(); ++i) {
    if (has_time_control(config.engine[i])) continue;
    return std::unexpected(
        AppError(fmt::format("{}: {}: Invalid or missing time control",
                             tool_name(CompatDialect::Cutechess), engine_option(i))));
  }
  return {};
}

}  // namespace

// An item of -each that reaches the specification as a template is named as its own; one the
// translation copied into the -engine entries is named by the first of them.
AppResult<void> check_translated_items(CompatDialect dialect, const TournamentConfig& config) {
  if (config.each) {
    if (auto checked = check_tc(dialect, *config.each, "-each"); !checked) return checked;
  }
  for (size_t i = 0; i < config.engine.size(); ++i) {
    if (auto checked = check_tc(dialect, config.engine[i], engine_option(i)); !checked) {
      return checked;
    }
  }
  return {};
}

AppResult<void> check_translated_config(CompatDialect dialect, const TournamentConfig& config) {
  if (dialect == CompatDialect::Cutechess) {
    if (auto clocks = check_cutechess_clocks(config); !clocks) return clocks;
  }
  auto valid = validate_engine_tournament(config);
  if (valid) return {};
  const std::string_view tool = tool_name(dialect);
  DisplayNames names;
  for (size_t i = 0; i < config.engine.size(); ++i) {
    if (resolve_engine_profile(config.engine[i], config, names)) continue;
    return std::unexpected(
        AppError(fmt::format("{}: {}: {}", tool, engine_option(i), valid.error().text())));
  }
  return std::unexpected(
      AppError(fmt::format("{}: the line cannot run: {}", tool, valid.error().text())));
}

}  // namespace vantorelle
