#include "foreign/translated_check.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "clock/time_control.hpp"
#include "config/key_path.hpp"
#include "config/validation.hpp"
#include "foreign/compat_values.hpp"
#include "preflight/preflight.hpp"
#include "util/fmt_instances.hpp"

namespace vantorelle {
namespace {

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

// cutechess-cli starts a clock at its base plus one increment, yet takes no `tc` without a base:
// "0+0.05" is no time control to it.
AppResult<void> check_cutechess_base(const EngineConfig& entry, const std::string& option) {
  if (!entry.tc) return {};
  auto tc = parse_time_control(*entry.tc);
  if (!tc || !tc->session() || tc->session()->periods.front().base_ms != 0) return {};
  return std::unexpected(
      AppError(fmt::format("{}: {} tc={}: Invalid time control",
                           tool_name(CompatDialect::Cutechess), option, *entry.tc)));
}

// cutechess-cli plays no engine without a clock: `tc` (`inf` included) or `st`, its own or from
// -each. It refuses the line in its own words.
AppResult<void> check_cutechess_clocks(const TournamentConfig& config) {
  if (config.each) {
    if (auto based = check_cutechess_base(*config.each, "-each"); !based) return based;
  }
  for (size_t i = 0; i < config.engine.size(); ++i) {
    const std::string option = engine_option_name(i);
    if (auto based = check_cutechess_base(config.engine[i], option); !based) return based;
    if (has_time_control(config.engine[i]) || (config.each && has_time_control(*config.each))) {
      continue;
    }
    return std::unexpected(AppError(fmt::format("{}: {}: Invalid or missing time control",
                                                tool_name(CompatDialect::Cutechess), option)));
  }
  return {};
}

// cutechess-cli starts no engine whose protocol the line leaves out.
AppResult<void> check_cutechess_protocols(const TournamentConfig& config) {
  for (size_t i = 0; i < config.engine.size(); ++i) {
    if (config.engine[i].proto || (config.each && config.each->proto)) continue;
    return std::unexpected(
        AppError(fmt::format("{}: {}: Missing chess protocol", tool_name(CompatDialect::Cutechess),
                             engine_option_name(i))));
  }
  return {};
}

// The option of a line that sets a key of the specification, and the item of that option the key
// is written as when it has items.
struct KeyOption {
  std::string_view key;
  std::string_view cutechess;
  std::string_view fastchess;
};

constexpr auto kKeyOptions = std::to_array<KeyOption>({
    {"engine", "-engine", "-engine"},
    {"each", "-each", "-each"},
    {"event", "-event", "-event"},
    {"site", "-site", "-site"},
    {"games", "-games", "-games"},
    {"rounds", "-rounds", "-rounds"},
    {"maxmoves", "-maxmoves", "-maxmoves"},
    {"concurrency", "-concurrency", "-concurrency"},
    {"seeds", "-seeds", "-seeds"},
    {"format", "-tournament", "-tournament"},
    {"repeat", "-repeat", "-repeat"},
    {"sprt", "-sprt", "-sprt"},
    {"draw", "-draw", "-draw"},
    {"resign", "-resign", "-resign"},
    {"openings", "-openings", "-openings"},
    {"tb.path", "-tb", "-tb"},
    {"tb.pieces", "-tbpieces", "-tbpieces"},
    {"output.pgn", "-pgnout", "-pgnout"},
    {"output.epd", "-epdout", "-epdout"},
    {"output.debug", "-debug", "-debug"},
    {"resources.affinity", "", "-use-affinity"},
});

// An engine entry's key as the item of -engine that sets it.
std::string_view engine_item(std::string_view key) {
  if (key == "args") return "arg";
  if (key == "init") return "initstr";
  return key;
}

// A number the line gave, shown as the line wrote it.
std::optional<std::string> number_of(const TournamentConfig& config, const KeyPath& path) {
  const std::string key = path.text();
  if (key == "games") return std::to_string(config.games);
  if (key == "rounds") return std::to_string(config.rounds);
  if (key == "maxmoves" && config.maxmoves) return std::to_string(*config.maxmoves);
  if (key == "concurrency") return std::to_string(config.concurrency);
  if (key == "seeds") return std::to_string(config.seeds);
  if (!config.sprt) return std::nullopt;
  if (key == "sprt.elo0") return fmt::format("{}", config.sprt->elo0);
  if (key == "sprt.elo1") return fmt::format("{}", config.sprt->elo1);
  if (key == "sprt.alpha") return fmt::format("{}", config.sprt->alpha);
  if (key == "sprt.beta") return fmt::format("{}", config.sprt->beta);
  return std::nullopt;
}

// "-engine #2 dir", "-concurrency 0", "-sprt alpha=0.7", "-tb": where in the line `key` was set;
// nothing for a key no option of the line sets.
std::optional<std::string> option_of_key(CompatDialect dialect, const TournamentConfig& config,
                                         const KeyPath& key) {
  if (key.empty()) return std::nullopt;
  const KeyPath::Segment& first = key.segments().front();
  if (first.name == "engine" && first.index) {
    std::string option = engine_option_name(*first.index);
    if (const KeyPath item = key.after(1); !item.empty()) {
      fmt::format_to(std::back_inserter(option), " {}", engine_item(item.text()));
    }
    return option;
  }
  // A cutechess-cli match holds the line's -rounds × -games in one round of that many games.
  const std::string text = key.text();
  if (dialect == CompatDialect::Cutechess && config.format == FormatKind::Match &&
      config.round_games && *config.round_games != 0 && (text == "games" || text == "rounds")) {
    return fmt::format("-games {} -rounds {}", *config.round_games,
                       config.games / *config.round_games);
  }
  for (const KeyOption& row : kKeyOptions) {
    const KeyPath row_key(row.key);
    if (!key.starts_with(row_key)) continue;
    const bool whole = key == row_key;
    std::string_view name = dialect == CompatDialect::Cutechess ? row.cutechess : row.fastchess;
    if (name.empty()) return std::nullopt;
    std::string option(name);
    auto number = number_of(config, key);
    if (whole) {
      if (number) fmt::format_to(std::back_inserter(option), " {}", *number);
      return option;
    }
    fmt::format_to(std::back_inserter(option), " {}", key.after(row_key.segments().size()).text());
    if (number) fmt::format_to(std::back_inserter(option), "={}", *number);
    return option;
  }
  return std::nullopt;
}

// "{tool}: {option}: {problem}", or "{tool}: the line cannot run: {problem}" for a key that no
// option of the line sets.
std::string line_problem(CompatDialect dialect, const TournamentConfig& config, const KeyPath& key,
                         std::string_view problem) {
  auto option = option_of_key(dialect, config, key);
  return fmt::format("{}: {}: {}", tool_name(dialect), option ? *option : "the line cannot run",
                     problem);
}

}  // namespace

// An item of -each that reaches the specification as a template is named as its own; one the
// translation copied into the -engine entries is named by the first of them.
AppResult<void> check_translated_items(CompatDialect dialect, const TournamentConfig& config) {
  if (config.each) {
    if (auto checked = check_tc(dialect, *config.each, "-each"); !checked) return checked;
  }
  for (size_t i = 0; i < config.engine.size(); ++i) {
    if (auto checked = check_tc(dialect, config.engine[i], engine_option_name(i)); !checked) {
      return checked;
    }
  }
  auto valid = check_engine_tournament(config);
  if (valid) return {};
  return std::unexpected(
      AppError(line_problem(dialect, config, valid.error().key, valid.error().error.text())));
}

AppResult<void> check_translated_config(CompatDialect dialect, const TournamentConfig& config) {
  if (dialect == CompatDialect::Cutechess) {
    if (auto protocols = check_cutechess_protocols(config); !protocols) return protocols;
    if (auto clocks = check_cutechess_clocks(config); !clocks) return clocks;
  }
  return check_translated_items(dialect, config);
}

AppResult<void> check_translated_preflight(CompatDialect dialect, const TournamentConfig& config) {
  const PreflightReport report = run_preflight(config);
  if (report.blocking_errors.empty()) return {};
  return std::unexpected(translated_preflight_failure(dialect, config, report));
}

AppError translated_preflight_failure(CompatDialect dialect, const TournamentConfig& config,
                                      const PreflightReport& report) {
  std::vector<std::string> lines;
  for (const PreflightIssue& issue : report.blocking_errors) {
    lines.push_back(line_problem(dialect, config, issue.field, issue.problem));
  }
  return AppError(fmt::format("{}", fmt::join(lines, "\n")));
}

std::optional<std::string> translated_preflight_warning(CompatDialect dialect,
                                                        const TournamentConfig& config,
                                                        const PreflightIssue& warning) {
  auto option = option_of_key(dialect, config, warning.field);
  if (!option) return std::nullopt;
  return fmt::format("{}: {}: {}", tool_name(dialect), *option, warning.problem);
}

}  // namespace vantorelle
